// The alarms window offscreen over the data module on the engine: the three
// filter combos and their remove actions, the free clause across a refresh,
// the information panel, the move to the diary offered on inactive alarms
// only, and the settings it keeps.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QBuffer>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QSplitter>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QColor>
#include <QTableView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "alarm_fixture.h"
#include "controls/db_grid.h"
#include "platform/grid/record_view.h"
#include "platform/ui/qt_paint.h"
#include "foundation/translation.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "shell/ole_document.h"
#include "tests/modules/calendar/common/locate_check.h"
#include "tests/support/active_form_host.h"
#include "tests/support/record_attachments.h"
#include "tests/support/tab_rows_check.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Every test here builds its own TFormAlarmas on this fixture. The constructor fixes what the
// window reads from outside, which is the clock, the event types and the global options, so a test
// only sets what it adds to that. Windows are built after the alarms are inserted unless the test
// is about a later change.
class AlarmsWindowTest : public TAlarmsTest {
protected:
    AlarmsWindowTest() {
        // The date filters count from this moment. With the day at 2027-02-01, the date choice
        // used below must produce the range 2027-02-01 to 2027-02-08, so moving the clock means
        // changing the expected filter text and the alarm dates together.
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        // The position in this list is the index in the event combo, and the number is what the
        // filter compares: index 1 is "Médecin" and gives pEvento = 7. The list is shared by the
        // whole program, hence the clear in the destructor.
        Comun::EventTypes() = {{"Anniversaire", 4}, {"Médecin", 7}};
        Comun::Options().chbParamVentanas = true;
        // Saving without a type filter leaves 255 here, so starting from 0 shows that the value
        // found later came from the save.
        Comun::Options().AlarmsSaved = 0;
    }
    ~AlarmsWindowTest() override { Comun::EventTypes().clear(); }
    // Checks the dialogs announced with ExpectDialog once the test body is over, so a test that
    // expects a dialog need not end with its own check.
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Stands in for a user's choice. Qt emits activated only on user interaction, never from
    // setCurrentIndex, so the signal is emitted by hand. The index is set first because a handler
    // of activated may read the combo's current index.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The window shown at a usable size as the screen's active form: the
    // information pages follow the query's moves only then.
    static void ShowActive(QWidget& window) {
        // The size comes before show so that the grid has rows in view and the information panel
        // has room from the first layout. Making the window active comes last, on a window already
        // shown.
        window.resize(800, 600);
        window.show();
        MakeActiveWindow(window);
    }
    // Reads the names from the query rather than from the grid, so the result is what the filter
    // lets through, in the query's order. It moves the cursor past the last record: a test that
    // needs a given alarm to be current has to locate it afterwards.
    std::vector<std::string> Shown(TFormAlarmas& window) {
        std::vector<std::string> names;
        TDataSet& query = window.QryAvisos();
        for (query.First(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("Descripcion")->AsString());
        return names;
    }

    // The windows receive the address of this player. As a member of the fixture it outlives them,
    // since they are destroyed at the latest at the end of the test body.
    os::TFakeSoundPlayer Sound;
};

// Three of the four alarms each fail exactly one condition: "Normale semaine" the priority,
// "Urgente plus tard" the date and "Urgente autre" the event type. A clause lost from the filter
// would therefore let one recognisable name back in.
TEST_F(AlarmsWindowTest, TheThreeCombosFilterTogetherAndEachRemovalKeepsTheOthers) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Urgente semaine"}, {"Prioridad", Variant(0)}, {"pEvento", Variant(7)}});
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Normale semaine"}, {"pEvento", Variant(7)}});
    AddAlarm(At(2027, 3, 20, 9, 0), {{"Descripcion", "Urgente plus tard"}, {"Prioridad", Variant(0)}, {"pEvento", Variant(7)}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Urgente autre"}, {"Prioridad", Variant(0)}, {"pEvento", Variant(4)}});
    // Set before the window is built, and converted again below with the same function, so the
    // test compares the combos with the option itself and not with a colour written out twice.
    Comun::Options().edColorControlesInfo = 0x00C0FFFF;
    TFormAlarmas window(nullptr, *Module, &Sound);
    EXPECT_EQ(Shown(window).size(), 4u);

    Choose(window.cbFiltroPrioridad, 0);
    Choose(window.cbFiltroEvento, 1);
    Choose(window.cbFiltro, 11);
    // Each combo gives one clause, joined with "and". Index 0 of the priorities becomes Prioridad
    // = 0, index 1 of the events becomes type 7, and the date choice becomes today up to today
    // plus seven days, both ends included. 3 February is inside, 20 March is outside.
    EXPECT_EQ(window.QryAvisos().Filter(),
              "(Prioridad = 0) and (pEvento = 7) and ((FECHA >= '2027-02-01') and (FECHA <= '2027-02-08'))");
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente semaine"});
    EXPECT_TRUE(window.AccSupFiltroEvento->isEnabled());
    // A combo that filters shows it in the information colour.
    const QColor info = ui::ColorValueToQColor(Comun::Options().edColorControlesInfo);
    // A combo counts as filtering when the Base role of its palette, the background of its field,
    // has the information colour. The lambda reads the palette at each call, so it can be used
    // again after a filter is removed.
    const auto filtering = [&](QComboBox* combo) { return combo->palette().color(QPalette::Base) == info; };
    for (QComboBox* combo : {window.cbFiltroPrioridad, window.cbFiltroEvento, window.cbFiltro})
        EXPECT_TRUE(filtering(combo)) << combo->objectName().toStdString();

    // Removing the event filter must take out the middle clause together with its "and", leaving
    // the other two joined correctly. "Urgente autre", of type 4 and dated 4 February, comes back;
    // the other two alarms still fail on priority or date.
    window.AccSupFiltroEvento->trigger();
    EXPECT_EQ(window.QryAvisos().Filter(),
              "(Prioridad = 0) and ((FECHA >= '2027-02-01') and (FECHA <= '2027-02-08'))");
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"Urgente semaine", "Urgente autre"}));
    EXPECT_FALSE(window.AccSupFiltroEvento->isEnabled());
    // Removal also has to empty the combo. An index left at 1 would show a filter that no longer
    // applies.
    EXPECT_EQ(window.cbFiltroEvento->currentIndex(), -1);
    EXPECT_FALSE(filtering(window.cbFiltroEvento));
    EXPECT_TRUE(filtering(window.cbFiltroPrioridad));

    window.AccSuprimirFiltroTipo->trigger();
    window.AccSupPrioridad->trigger();
    EXPECT_EQ(window.QryAvisos().Filter(), "");
    // With the last clause gone, both the text and the Filtered switch must be reset.
    EXPECT_FALSE(window.QryAvisos().Filtered());
    EXPECT_EQ(Shown(window).size(), 4u);
}

// The reports command hands the chooser the type filter's text; without
// records it says so and opens nothing, and without a chooser it is off.
TEST_F(AlarmsWindowTest, TheReportsCommandNamesTheTypeFilter) {
    // Collects the argument of every call to the chooser. The lambda below keeps a reference to
    // it, so it is declared before the window that can call the lambda.
    std::vector<std::string> asked;
    TAlarmsWindowServices services;
    services.ShowReports = [&asked](const std::string& typeFilter) { asked.push_back(typeFilter); };
    TFormAlarmas window(nullptr, *Module, &Sound, services);
    ASSERT_TRUE(window.AccInformes->isEnabled());
    // The table is still empty at this point. The command is enabled because a chooser was
    // supplied, not because there are records, so the check for records has to happen when it
    // runs.
    window.AccInformes->trigger();
    EXPECT_TRUE(asked.empty());
    ASSERT_FALSE(Boxes.Shown.empty()) << "the no-records warning";

    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Dentiste"}});
    // The alarm was added after the window had opened its query. Closing and opening the query
    // reads the table again, so the command now finds a record.
    window.QryAvisos().Close();
    window.QryAvisos().Open();
    window.AccInformes->trigger();
    Choose(window.cbFiltro, 1);
    window.AccInformes->trigger();
    // The first entry comes from the call made with no type chosen, which passes an empty text.
    // The second comes after index 1 was chosen, whose text is "Alarmes uniques". The call made on
    // the empty table left no entry.
    EXPECT_EQ(asked, (std::vector<std::string>{"", "Alarmes uniques"}));

    // Same window without services: with no ShowReports to call, the command is disabled from the
    // start.
    TFormAlarmas without(nullptr, *Module, &Sound);
    EXPECT_FALSE(without.AccInformes->isEnabled());
}

TEST_F(AlarmsWindowTest, TheFreeClauseSurvivesTheAlarmRefresh) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Urgente"}, {"Prioridad", Variant(0)}});
    AddAlarm(At(2027, 2, 3, 10, 0), {{"Descripcion", "Normale"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    // The free clause comes from outside the three combos, so the window has to remember it
    // separately. It enables the remove action and keeps the filter button checked for as long as
    // it applies.
    window.SetFreeFilter("Prioridad = 0");
    EXPECT_TRUE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_TRUE(window.AccFiltrar->isChecked()) << "the filter button stays down";
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente"});
    // The refresh reloads the alarms. If it rebuilt the filter from the combos alone, "Normale"
    // would be listed again here.
    SendAppMessage(&window, WM::kRefreshAlarms);
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente"});
    // Removing the clause undoes its three effects together: the filter on the list, the enabled
    // remove action and the checked button.
    window.AccSuprimirFiltro->trigger();
    EXPECT_EQ(Shown(window).size(), 2u);
    EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_FALSE(window.AccFiltrar->isChecked());
}

TEST_F(AlarmsWindowTest, NoneCollapsesTheInformationPanelAndAnotherPageRestoresItsHeight) {
    AddAlarm(At(2027, 2, 3, 9, 0));
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();
    window.ShowInfoPage(1);
    // The real height is measured instead of being written as a number, because it depends on the
    // layout. The two later comparisons, the stored height and the restored one, refer to it.
    const int height = window.PanelInfo->height();
    ASSERT_GT(height, 0);
    window.ShowInfoPage(AlarmsWindow::NonePage);
    EXPECT_FALSE(window.PanelInfo->isVisible());
    // Collapsing keeps two values apart: Height is what the panel takes now, 0, while StoredHeight
    // still answers with the height to come back to. Saving the 0 over the stored height would
    // make the panel return collapsed.
    EXPECT_EQ(window.InfoPanel().Height, 0);
    EXPECT_EQ(window.InfoPanel().StoredHeight(), height);
    // The command steps to the next page and wraps round. From the none page, the last one, it
    // goes to page 0, which has to show the panel again at its former height.
    window.AccVentanaInfo->trigger();  // after the last page comes the first
    EXPECT_EQ(window.InfoPanel().Page, 0);
    EXPECT_TRUE(window.PanelInfo->isVisible());
    EXPECT_EQ(window.InfoPanel().Height, height);
    // Neither the panel nor the grid can be dragged below their least height.
    auto* splitter = window.findChild<QSplitter*>("Splitter");
    ASSERT_NE(splitter, nullptr);
    // The panel is visible again here, which matters because QSplitter gives no room to a hidden
    // child. Each call asks for 10 pixels on one side, and the splitter must raise that to the
    // least height.
    const int total = splitter->height();
    splitter->setSizes({total - 10, 10});
    EXPECT_GE(window.PanelInfo->height(), AlarmsWindow::MinPanelHeight);
    splitter->setSizes({10, total - 10});
    EXPECT_GE(window.DbGrid->height(), AlarmsWindow::MinPanelHeight);
}

TEST_F(AlarmsWindowTest, NoTypeFilterIsStoredAs255AndTheNextShowChoosesNothing) {
    {
        // The inner block destroys this window before the next one is built, so what the second
        // window shows can only have come through the saved settings.
        TFormAlarmas window(nullptr, *Module, &Sound);
        // A filter is chosen first and then removed, so the test covers the return to no choice
        // and not merely a combo that was never touched.
        Choose(window.cbFiltro, 3);
        window.AccSuprimirFiltroTipo->trigger();
        window.ShowInfoPage(3);
        window.SaveSettings();
    }
    // No choice is index -1 in the combo, and -1 cut down to one unsigned byte is 255. Reading it
    // back must turn 255 into -1 again, as the second window shows, and not into an attempt to
    // select item 255.
    EXPECT_EQ(Comun::Options().AlarmsSaved, 255);
    EXPECT_EQ(Comun::Options().cbFiltro, 255);
    EXPECT_EQ(Comun::Options().AlarmsPage, 3);
    TFormAlarmas again(nullptr, *Module, &Sound);
    EXPECT_EQ(again.cbFiltro->currentIndex(), -1);
    EXPECT_EQ(again.InfoPanel().Page, 3);
    EXPECT_FALSE(again.AccSuprimirFiltroTipo->isEnabled());
}

TEST_F(AlarmsWindowTest, MoveToTheDiaryIsOfferedOnInactiveAlarmsOnly) {
    const std::int32_t active = AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Active"}});
    const std::int32_t inactive = AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Inactive"}, {"FActivo", false}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    // The state of the action is updated when the current alarm changes while this is the active
    // form, so the window has to be active before the Locate calls.
    ShowActive(window);
    ASSERT_TRUE(window.QryAvisos().Locate("IdRegistro", Variant(active), {}));
    EXPECT_FALSE(window.AccMoverDiario->isEnabled());
    ASSERT_TRUE(window.QryAvisos().Locate("IdRegistro", Variant(inactive), {}));
    EXPECT_TRUE(window.AccMoverDiario->isEnabled());
    // With an empty list there is no current alarm. The action, enabled just before on the
    // inactive alarm, has to be switched off and not keep that state.
    Choose(window.cbFiltroPrioridad, 0);  // nothing urgent: an empty list
    EXPECT_FALSE(window.AccMoverDiario->isEnabled());
}

// The detail page shows the alarm's two recurrence flags, open to a
// periodic alarm only.
TEST_F(AlarmsWindowTest, TheDetailPagesRecurrenceFlagsFollowTheAlarm) {
    // Builds the values of a periodic alarm: a recurrence rule together with Tipo 1. The one-off
    // alarm below has neither, and its two boxes must be disabled.
    const auto daily = [](const char* description) {
        return TValues{{"Descripcion", description}, {"mRecurrencia", "RRULE:FREQ=DAILY"}, {"Tipo", Variant(1)}};
    };
    TValues hidden = daily("Cachée"), expiring = daily("Expirée");
    hidden["fOcultarRecurrencia"] = true;
    expiring["FNoAvisarCaducado"] = true;
    // What the two boxes must show for one alarm. The first case sets only the hide flag and the
    // second only the no-warning flag, so boxes bound to each other's field would fail both cases.
    struct TCase {
        std::int32_t Id;
        bool NoAvisar, Ocultar, Enabled;
    };
    // The alarms are inserted while this array is initialised, before the window is built, so its
    // query already holds them when it opens.
    const TCase cases[] = {
        {AddAlarm(At(2027, 2, 3, 9, 0), hidden), false, true, true},
        {AddAlarm(At(2027, 2, 4, 9, 0), expiring), true, false, true},
        {AddAlarm(At(2027, 2, 5, 9, 0), {{"Descripcion", "Une fois"}}), false, false, false},
    };
    TFormAlarmas window(nullptr, *Module, &Sound);
    ShowActive(window);
    window.ShowInfoPage(1);
    for (const TCase& c : cases) {
        ASSERT_TRUE(window.QryAvisos().Locate("IdRegistro", Variant(c.Id), {}));
        EXPECT_EQ(window.chbNoAvisarCaducado->isChecked(), c.NoAvisar) << c.Id;
        EXPECT_EQ(window.chbOcultarRecurrencia->isChecked(), c.Ocultar) << c.Id;
        EXPECT_EQ(window.chbNoAvisarCaducado->isEnabled(), c.Enabled) << c.Id;
        EXPECT_EQ(window.chbOcultarRecurrencia->isEnabled(), c.Enabled) << c.Id;
    }
}

TEST_F(AlarmsWindowTest, TheGridColoursEachRowByItsAlarm) {
    // With the bold-grids option on, the date, time and description also take styles from that
    // option. Turning it off leaves the state and priority colours to be tested alone.
    Comun::Options().chbGridsBold = false;
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Active"}, {"Prioridad", Variant(2)}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Inactive"}, {"FActivo", false}, {"Prioridad", Variant(0)}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();  // the grid's model reads the rows in view
    QAbstractItemModel& model = *window.DbGrid->model();
    // Asks the model for the text colour as the view does when painting. A cell without a colour
    // of its own gives an invalid QColor, which is why the time column is checked through the
    // QVariant instead.
    auto colour = [&](int row, int column) { return model.index(row, column).data(Qt::ForegroundRole).value<QColor>(); };
    // Checks that row 0 is the active alarm and column 6 the description before the colours are
    // read by position.
    EXPECT_EQ(model.index(0, 6).data().toString(), "Active");
    EXPECT_EQ(colour(0, 0), QColor(0, 0, 128));
    // State and priority are coloured independently. The active alarm is navy in column 0 and,
    // with priority 2, green in column 1; the inactive one with priority 0 is red in both.
    EXPECT_EQ(colour(0, 1), QColor(0, 128, 0)) << "low priority";
    EXPECT_EQ(colour(1, 0), QColor(255, 0, 0));
    EXPECT_EQ(colour(1, 1), QColor(255, 0, 0)) << "urgent";
    EXPECT_EQ(colour(1, 6), QColor(255, 0, 0)) << "the description of an inactive alarm";
    EXPECT_FALSE(model.index(1, 4).data(Qt::ForegroundRole).isValid()) << "the time keeps the grid's colour";
}

TEST_F(AlarmsWindowTest, FindAndFindAgainMoveToTheMatchingAlarms) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Garage: pneus"}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Dentiste"}});
    AddAlarm(At(2027, 2, 5, 9, 0), {{"Descripcion", "Garage: vidange"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    EXPECT_FALSE(window.AccRepBuscar->isEnabled());
    // The expectation is registered before the command is triggered because the dialog is modal:
    // trigger returns only after the handler has filled and accepted it. The cast relies on the
    // dialog name given here.
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& shown) {
        auto& dialog = static_cast<TFormBuscarTexto&>(shown);
        // Typed in lower case while the descriptions say "Garage", so the match has to ignore
        // case.
        dialog.cbTextoBuscado->setEditText("garage");
        dialog.BtnAceptar->click();
    });
    window.QryAvisos().Next();  // on "Dentiste": the search goes from the start
    window.AccBuscar->trigger();
    EXPECT_EQ(window.QryAvisos().FieldByName("Descripcion")->AsString(), "Garage: pneus");
    EXPECT_TRUE(window.AccRepBuscar->isEnabled());
    // The repeat opens the dialog class again, but this handler types and presses nothing. Letting
    // the pending events run is enough for the search to continue with the text kept from the
    // first time.
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog&) { QCoreApplication::processEvents(); });
    window.AccRepBuscar->trigger();
    // The repeat starts from the current match, "Garage: pneus", passes over "Dentiste" and stops
    // at the next one. Starting again from the top would find "Garage: pneus" a second time.
    EXPECT_EQ(window.QryAvisos().FieldByName("Descripcion")->AsString(), "Garage: vidange");
}

TEST_F(AlarmsWindowTest, LocatingOffersTheShownAlarmsAndGoesToTheChosenOne) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Garage: pneus"}, {"Prioridad", Variant(0)}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Garage: vidange"}});
    // The alarm to be found is the last one added and has the latest date, so ending on it shows
    // that the window moved there and did not just stay on its first record.
    const std::int32_t wanted =
        AddAlarm(At(2027, 2, 5, 9, 0), {{"Descripcion", "Garage: contrôle"}, {"Prioridad", Variant(0)}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    Choose(window.cbFiltroPrioridad, 0);
    // The urgency filter leaves two of the three alarms, "Garage: pneus" and "Garage: contrôle".
    // Sorted by name "contrôle" comes first, so accepting without selecting anything returns that
    // one.
    Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [](QDialog& shown) {
        auto& dialog = static_cast<TFormLocalizarRegistro&>(shown);
        EXPECT_EQ(dialog.PanelNumReg->text(), "2") << "the urgent alarms only, as the window shows them";
        // In name order the first is the one wanted.
        dialog.BtnAceptar->click();
    });
    window.AccLocalizar->trigger();
    EXPECT_EQ(window.QryAvisos().FieldByName("IdRegistro")->AsInteger(), wanted);
}

// Locating reads the module's name from the common lists; before those
// are loaded the dialog still opens, under no module's name.
TEST_F(AlarmsWindowTest, LocatingBeforeTheModuleNamesAreLoadedStillOpensTheDialog) {
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Garage"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    // The title ends in a blank, just where the module's name would follow. An empty name is
    // accepted as it is and must not keep the dialog from opening.
    EXPECT_EQ(LocateTitleWithoutValueLists(Defaults, *window.AccLocalizar), "Localiser un enregistrement de ");
    Fakes().Dialogs.Verify();
}

TEST_F(AlarmsWindowTest, AddingThroughTheEditorListsTheNewAlarm) {
    TFormAlarmas window(nullptr, *Module, &Sound);
    // The handler fills in the description and the start time and accepts. It runs inside the
    // trigger call below, so by the time that call returns the alarm has been saved.
    Fakes().Dialogs.ExpectDialog("FormEditarAlarma", [](QDialog& shown) {
        auto& editor = static_cast<TFormEditarAlarma&>(shown);
        editor.edDescripcion->setText("Appeler le garage");
        editor.edHoraIni->setText("10:00");
        editor.BtnAceptar->click();
    });
    window.AccCrear->trigger();
    // The test does not reopen the query, so creating an alarm has to refresh the list by itself,
    // and the record counter with it.
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Appeler le garage"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");
}

// --- The event column and the attachment pages ---------------------------------------------

TEST_F(AlarmsWindowTest, TheEventColumnShowsTheTypesPictureAndNoText) {
    // Insert returns the new ids in the order of the rows: types[0] has a picture, types[1] has
    // none. The alarms below use these ids as their event type.
    const std::vector<int> types = Insert("BdEventosImg", {{{"sEvento", "Zèbre rouge"}, {"Icono", PictureBytes(Qt::red, "PNG")}},
                                                           {{"sEvento", "Zèbre sans image"}}});
    TCommonHooks hooks;
    os::TFakeShell shell;
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    // The icons are loaded from the table into the common form, so this has to come after the
    // types are inserted. The hooks and the shell are declared before the form that uses them and
    // so outlive it.
    comun->LoadEventTypeIcons(*Module);
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Rouge"}, {"pEvento", Variant(types[0])}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Sans image"}, {"pEvento", Variant(types[1])}});
    AddAlarm(At(2027, 2, 5, 9, 0), {{"Descripcion", "Sans type"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();
    QAbstractItemModel& model = *window.DbGrid->model();
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Événement"));
    // Takes the colour at the middle of the 16 by 16 icon, away from any edge effect. Without a
    // decoration it returns an invalid QColor, whose alpha is 255, so a missing icon cannot pass
    // for the transparent one expected in row 1.
    auto centre = [&](int row) {
        const QVariant icon = model.index(row, 2).data(Qt::DecorationRole);
        return icon.isValid() ? icon.value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8) : QColor();
    };
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(model.index(row, 2).data().toString().isEmpty()) << row;
    EXPECT_EQ(centre(0), QColor(Qt::red));
    EXPECT_EQ(centre(1).alpha(), 0) << "a type without a picture shows a blank one";
    EXPECT_FALSE(model.index(2, 2).data(Qt::DecorationRole).isValid()) << "no type, no picture";
}

TEST_F(AlarmsWindowTest, TheAttachmentPagesFollowTheCurrentAlarm) {
    // This alarm has something on each attachment page and the next one has nothing, so moving
    // from one to the other shows both that the pages fill and that they are emptied. The document
    // holds 3000 bytes, about 2.9 Ko, and the label must show the whole part, 2.
    const std::int32_t first = AddAlarm(At(2027, 2, 3, 9, 0),
                                        {{"Descripcion", "Avec tout"},
                                         {"mDocRtf", "{\\rtf1\\ansi Ordre {\\b du} jour\\par}"},
                                         {"Imagen", Variant(PictureBytes(Qt::green, "JPEG"))},
                                         {"BlobOle", Variant(IconoOle::EncodeOleDocument({"lettre.odt", std::string(3000, 'x')}))}});
    const std::int32_t second = AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Sans rien"}});
    // History entries belong to a record through pFuncion and pRegistro together. The "Un contact"
    // entry has the id of the first alarm but function 2, so it must stay out of the list; looking
    // at pRegistro alone would count three rows instead of two.
    Insert("BdHistorial", {{{"pFuncion", 3}, {"pRegistro", first}, {"sDescripcion", "Appelé"}},
                           {{"pFuncion", 3}, {"pRegistro", first}, {"sDescripcion", "Rappelé"}},
                           {{"pFuncion", 2}, {"pRegistro", first}, {"sDescripcion", "Un contact"}},
                           {{"pFuncion", 3}, {"pRegistro", second}, {"sDescripcion", "Noté"}}});
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", 3}, {"pRegistro", first}, {"sNombre", ""}, {"Blob", "BOOK1"}}});
    Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
    std::vector<std::string> loads;
    TAlarmsWindowServices services;
    // Gives the window a book that writes down what it is asked to load, so the sheet page can be
    // checked without a real spreadsheet. The list is declared before the window because the book
    // keeps writing to it.
    services.MakeSpreadsheetBook = [&loads]() -> std::unique_ptr<TSpreadsheetBook> {
        return std::make_unique<TRecordingBook>(loads);
    };
    TFormAlarmas window(nullptr, *Module, &Sound, std::move(services));
    ShowActive(window);
    TDataSet& query = window.QryAvisos();
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(first), {}));

    // Reads the history table afresh at each call, which allows the same check after moving to the
    // other alarm. It is first called after the null check below. The texts are sorted, so the
    // order of the entries does not matter.
    auto notes = [&] { return SortedTexts(*window.HistoryTable(), "sDescripcion"); };
    window.MenuInfo->actions()[4]->trigger();
    ASSERT_NE(window.HistoryTable(), nullptr);
    EXPECT_EQ(window.DbGridHistorial->model()->rowCount(), 2);
    EXPECT_EQ(notes(), (std::vector<std::string>{"Appelé", "Rappelé"}));
    EXPECT_EQ(window.mDocRtf->toPlainText(), "Ordre du jour");
    EXPECT_FALSE(window.Imagen->pixmap().isNull());
    EXPECT_TRUE(window.LblNumBytesOle->text().startsWith("Taille : 2 Ko")) << window.LblNumBytesOle->text().toStdString();

    window.MenuInfo->actions()[6]->trigger();
    // Cleared after the page is chosen and before the clock moves, so what is found afterwards was
    // loaded by the delayed step. The sheet waits until the selection has rested, which spares a
    // load for each record passed over while scrolling.
    loads.clear();
    Fakes().Clock.Advance(250);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back(), "BOOK1") << "the sheet loads once the selection has rested";

    ASSERT_TRUE(query.Locate("IdRegistro", Variant(second), {}));
    loads.clear();
    Fakes().Clock.Advance(250);
    // An alarm without a sheet still causes one load, of an empty text. Without it the book would
    // go on showing BOOK1 from the previous alarm.
    EXPECT_EQ(loads, (std::vector<std::string>{""})) << "an alarm without a sheet empties the book";
    window.MenuInfo->actions()[4]->trigger();
    EXPECT_EQ(notes(), (std::vector<std::string>{"Noté"}));
    EXPECT_TRUE(window.mDocRtf->toPlainText().isEmpty());
    EXPECT_TRUE(window.Imagen->pixmap().isNull());
    // isVisibleTo asks whether the label would show if the window were shown, so the answer
    // depends on the label and the parents between the two, not on the window itself.
    EXPECT_FALSE(window.LblNumBytesOle->isVisibleTo(&window));
}

// --- Menus, page marks, record view, bold columns -------------------------------------------

// The window's entry of the main menu holds its commands in order, the
// information pages as copies of MenuInfo, and the common items the base
// fills; the grid's menu has the common items' twins.
TEST_F(AlarmsWindowTest, TheMainMenuEntryHoldsTheCommandsThePagesAndTheCommonItems) {
    // The common form has to exist before the alarms window, because the base takes from it the
    // menus it puts under the common items. The hooks and the shell come first since the form
    // holds on to them.
    TCommonHooks hooks;
    os::TFakeShell shell;
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Dentiste"}, {"Notas", "Apporter la carte"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();
    ASSERT_NE(window.MainMenuEntry, nullptr);
    // Lists a menu as names. A submenu whose action has no name of its own appears under the
    // menu's name, as with OpcVentanaInfo; an item such as OpcHistorial is named on the action and
    // appears under that name even with a menu below it.
    const auto names = [](QMenu* menu) {
        std::vector<std::string> items;
        for (QAction* item : menu->actions())
            items.push_back(item->isSeparator() ? "-" : item->menu() != nullptr && item->objectName().isEmpty()
                                                            ? item->menu()->objectName().toStdString()
                                                            : item->objectName().toStdString());
        return items;
    };
    EXPECT_EQ(names(window.MainMenuEntry),
              (std::vector<std::string>{"OpcVentanaInfo", "-", "AccVer", "AccEditar", "AccCrear", "AccCopiar", "-",
                                        "OpcHistorial", "OpcContacto", "OpcFav", "OpcDocOle", "OpcEmail", "-",
                                        "AccEliminar", "AccBorrarDisponibles", "-", "AccMoverDiario", "AccInformes",
                                        "-", "OpcImpExp", "-", "OpcFiltros", "-", "AccCerrarFuncion"}));
    EXPECT_EQ(window.MainMenuEntry->title(), "&Alarmes");
    // The grid's menu has no entries for the pages, import and export, the filters or closing, and
    // ends with the table configuration. Its common items carry the suffix Grid because a QAction
    // is looked up by name below, and both sets live in the same window.
    EXPECT_EQ(names(window.MenuGrid),
              (std::vector<std::string>{"AccVer", "AccEditar", "AccCrear", "AccCopiar", "-", "OpcHistorialGrid",
                                        "OpcContactoGrid", "OpcFavGrid", "OpcDocOleGrid", "OpcEmailGrid", "-",
                                        "AccEliminar", "AccBorrarDisponibles", "-", "AccMoverDiario",
                                        "AccInformes", "-", "MenuConfigTabla"}));
    // The base put a copy of its common menu under every common item.
    for (const char* item : {"OpcHistorial", "OpcContacto", "OpcFav", "OpcDocOle", "OpcEmail", "OpcImpExp",
                             "OpcHistorialGrid", "OpcContactoGrid", "OpcFavGrid", "OpcDocOleGrid", "OpcEmailGrid"}) {
        auto* action = window.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_NE(action->menu(), nullptr) << item;
        EXPECT_FALSE(action->menu()->actions().isEmpty()) << item;
    }
    // The pages' entry holds the pages as MenuInfo names them, the current one checked.
    const QList<QAction*> pages = window.OpcVentanaInfo->actions();
    // The sizes are compared first, since the loop below indexes both menus by page number.
    ASSERT_EQ(pages.size(), AlarmsWindow::PageCount);
    for (int page = 0; page < AlarmsWindow::PageCount; ++page)
        EXPECT_EQ(pages[page]->text(), window.MenuInfo->actions()[page]->text()) << page;
    EXPECT_EQ(pages[0]->text(), QString::fromUtf8("Information complète"));
    EXPECT_TRUE(pages[0]->isChecked());
    // A page chosen there is shown, and both menus check it.
    pages[3]->trigger();
    EXPECT_EQ(window.InfoPanel().Page, 3);
    EXPECT_EQ(window.pcInfo->currentIndex(), 3);
    EXPECT_EQ(window.mNotas->toPlainText(), "Apporter la carte");
    EXPECT_TRUE(pages[3]->isChecked());
    EXPECT_FALSE(pages[0]->isChecked());
    EXPECT_TRUE(window.MenuInfo->actions()[3]->isChecked());
    // Choosing none from the copied menu must hide the panel just as calling ShowInfoPage does.
    pages[AlarmsWindow::NonePage]->trigger();
    EXPECT_FALSE(window.PanelInfo->isVisible());
}

// The filled pages are marked in bold in both menus; with the option on an
// empty content page gives way to the first filled one, with it off the
// page stays.
TEST_F(AlarmsWindowTest, FilledPagesAreMarkedAndAnEmptyContentPageGivesWayToAFilledOne) {
    // Each of the four alarms fills exactly one content page: the notes page 3, the history page
    // 4, the picture page 8 and the sheet page 6. That makes both the mark and the page that takes
    // over unambiguous.
    const std::int32_t notes = AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Notes"}, {"Notas", "Un message"}});
    const std::int32_t history =
        AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Historique"}, {"NumHistoriales", Variant(1)}});
    const std::int32_t picture = AddAlarm(At(2027, 2, 5, 9, 0), {{"Descripcion", "Image"},
                                                                 {"Imagen", Variant(PictureBytes(Qt::red, "JPEG"))}});
    const std::int32_t sheet = AddAlarm(At(2027, 2, 6, 9, 0), {{"Descripcion", "Feuille"}});
    // The history and the sheet are rows of other tables that refer to their alarm by id, so they
    // can be added only after the alarms. They have to be there before the window opens its query.
    Insert("BdHistorial", {{{"pFuncion", 3}, {"pRegistro", history}, {"sDescripcion", "Appelé"}}});
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", 3}, {"pRegistro", sheet}, {"sNombre", ""}, {"Blob", "BOOK"}}});
    Comun::Options().chbCambiarVentanaInfo = false;
    TFormAlarmas window(nullptr, *Module, &Sound);
    ShowActive(window);
    TDataSet& query = window.QryAvisos();
    // Returns the pages marked for the current alarm and checks on the way that MenuInfo, its copy
    // in the main menu and PageMarked agree for every page, so one list can be compared below.
    const auto marked = [&] {
        std::vector<int> pages;
        for (int page = 0; page < AlarmsWindow::PageCount; ++page) {
            const bool inMenu = window.MenuInfo->actions()[page]->font().bold();
            EXPECT_EQ(window.OpcVentanaInfo->actions()[page]->font().bold(), inMenu) << page;
            EXPECT_EQ(window.PageMarked(page), inMenu) << page;
            if (inMenu) pages.push_back(page);
        }
        return pages;
    };
    struct TCase {
        std::int32_t Id;
        std::vector<int> Marked;
    };
    // The option is off during this loop, so the moves change the marks without changing the page.
    for (const TCase& c : {TCase{notes, {3}}, TCase{history, {4}}, TCase{picture, {8}}, TCase{sheet, {6}}}) {
        ASSERT_TRUE(query.Locate("IdRegistro", Variant(c.Id), {}));
        EXPECT_EQ(marked(), c.Marked) << c.Id;
    }

    // Off: the empty message page stays.
    window.ShowInfoPage(3);
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(history), {}));
    EXPECT_EQ(window.InfoPanel().Page, 3);
    // On: the history takes its place, and the message comes back on an alarm with one.
    Comun::Options().chbCambiarVentanaInfo = true;
    // The steps depend on each other, because the page shown at each move comes from the one
    // before. From page 3, empty for this alarm, the window goes to 8; then 8 is empty on the
    // history alarm and gives way to 4; then 4 is empty on the notes alarm and gives way to 3.
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(picture), {}));
    EXPECT_EQ(window.InfoPanel().Page, 8) << "the picture, the only filled page";
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(history), {}));
    EXPECT_EQ(window.InfoPanel().Page, 4);
    EXPECT_EQ(window.DbGridHistorial->model()->rowCount(), 1);
    EXPECT_TRUE(window.OpcVentanaInfo->actions()[4]->isChecked());
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(notes), {}));
    EXPECT_EQ(window.InfoPanel().Page, 3);
    // Pages that are not content pages never give way.
    window.ShowInfoPage(1);
    // The history alarm has a filled page 4, and the option is still on. Page 1 stays all the
    // same, since it shows the alarm's own fields and is never empty in the sense of a content
    // page.
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(history), {}));
    EXPECT_EQ(window.InfoPanel().Page, 1);
}

// The first page shows the alarm in categories, only its filled rows, and
// follows the query only while it is shown.
TEST_F(AlarmsWindowTest, TheFirstPageShowsTheFilledFieldsInCategories) {
    // Filled so that some rows have a value and others do not: there is a program and a note, and
    // sound is on, but there is no sound file and no picture.
    const std::int32_t full = AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Programme"},
                                                              {"Accion", Variant(1)},
                                                              {"Programa", "/usr/bin/gedit"},
                                                              {"FSonido", true},
                                                              {"TipoSonido", Variant(0)},
                                                              {"Notas", "Sauvegarde"}});
    const std::int32_t bare = AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Simple"}, {"FActivo", false}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    ShowActive(window);
    window.ShowInfoPage(0);
    grid::TRecordView& view = *window.cxVerticalGrid;
    std::vector<std::string> categories;
    for (const grid::TRecordViewRow* row : view.TopRows()) categories.push_back(row->Caption);
    EXPECT_EQ(categories, (std::vector<std::string>{"Alarme", "Planification", "Action", "Son", "Divers", "Image"}));
    const auto row = [&](const char* field) {
        const grid::TRecordViewRow* found = view.FindRowByFieldName(field);
        EXPECT_NE(found, nullptr) << field;
        return found;
    };
    // Collects the field names under one category, hidden rows included: FicheroWav is expected
    // under "Son" although it is checked as not visible for this alarm. Order and membership are
    // therefore fixed, and only visibility follows the record.
    const auto children = [&](const char* category) {
        std::vector<std::string> fields;
        for (const grid::TRecordViewRow* top : view.TopRows())
            if (top->Caption == category)
                for (const grid::TRecordViewRow* child : top->Children()) fields.push_back(child->Editor.FieldName);
        return fields;
    };
    EXPECT_EQ(children("Alarme"), (std::vector<std::string>{"Descripcion", "FActivo", "sPrioridad", "pEvento",
                                                             "sFechaAviso", "Hora", "Dias", "sContacto", "fPDA"}));
    EXPECT_EQ(children("Son"), (std::vector<std::string>{"FSonido", "TipoSonido", "FicheroWav"}));

    TDataSet& query = window.QryAvisos();
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(full), {}));
    EXPECT_EQ(view.DataSource(), Module->DataSource("DsAvisos"));
    EXPECT_EQ(view.RowText(row("Descripcion")), "Programme");
    // EditorText gives the display text of a stored value: the true of FActivo reads "Actif" and
    // the 0 of TipoSonido reads "Son de windows".
    EXPECT_EQ(view.EditorText(row("FActivo")->Editor), "Actif");
    EXPECT_EQ(view.EditorText(row("TipoSonido")->Editor), "Son de windows");
    EXPECT_TRUE(row("Programa")->Visible);
    EXPECT_TRUE(row("Notas")->Visible);
    EXPECT_FALSE(row("FicheroWav")->Visible) << "no sound file";
    EXPECT_FALSE(row("Imagen")->Visible) << "no picture";
    const grid::TGridStylePtr description = view.OnGetContentStyle(*row("Descripcion"));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->Bold);
    EXPECT_EQ(description->TextColor, QColor(0, 0, 128)) << "an active alarm";
    // A null style leaves the row with the view's own look. Only the description is checked here
    // as having a style, bold and in the colour of the alarm's state.
    EXPECT_EQ(view.OnGetContentStyle(*row("Programa")), nullptr);
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(bare), {}));
    EXPECT_EQ(view.RowText(row("Descripcion")), "Simple");
    EXPECT_EQ(view.EditorText(row("FActivo")->Editor), "Inactif");
    EXPECT_EQ(view.OnGetContentStyle(*row("Descripcion"))->TextColor, QColor(255, 0, 0)) << "an inactive alarm";
    EXPECT_FALSE(row("Programa")->Visible);
    EXPECT_FALSE(row("Notas")->Visible);

    window.ShowInfoPage(3);
    // Without a data source the hidden view does no work when the query moves. ShowInfoPage has to
    // bind it again when page 0 returns.
    EXPECT_EQ(view.DataSource(), nullptr) << "another page unbinds it";
}

// With the bold-grids option the state, priority and days are bold, the
// date, time and description bold in the highlight colour; the date and
// time of an inactive alarm are never bold; the days always stand on their
// own background, and the date's title is bold.
TEST_F(AlarmsWindowTest, TheBoldGridsOptionMarksTheColumnsAsTheAlarmAllows) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Active"}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Inactive"}, {"FActivo", false}});
    // A reference to the live options, not a copy. The test changes them while the window is open,
    // and the models must read them at each request, since nothing is rebuilt between a change and
    // the next check.
    TOptionRecord& options = Comun::Options();
    options.edColorTextoResaltado = 0x00408020;
    options.edColorEspecialGrids = 0x00F0E0D0;
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();
    QAbstractItemModel& model = *window.DbGrid->model();
    // A cell without a font of its own gives an empty QVariant, which converts to a default QFont
    // and so counts as not bold.
    const auto bold = [&](int row, int column) { return model.index(row, column).data(Qt::FontRole).value<QFont>().bold(); };
    const QColor highlight = ui::ColorValueToQColor(options.edColorTextoResaltado);
    struct TCase {
        bool Option;
        int Row, Column;
        bool Bold;
    };
    // Row 0 is the active alarm and row 1 the inactive one. With the option on, date and time,
    // columns 3 and 4, are bold in row 0 but not in row 1, while the description in column 6 is
    // bold in both. Column 7 stays plain even with the option on.
    const TCase cases[] = {
        {true, 0, 0, true},  {true, 0, 1, true},  {true, 0, 3, true},  {true, 0, 4, true},   {true, 0, 5, true},
        {true, 0, 6, true},  {true, 0, 7, false}, {true, 1, 3, false}, {true, 1, 4, false},  {true, 1, 6, true},
        {false, 0, 0, false}, {false, 0, 3, false}, {false, 0, 6, false},
    };
    for (const TCase& c : cases) {
        options.chbGridsBold = c.Option;
        EXPECT_EQ(bold(c.Row, c.Column), c.Bold) << c.Option << " " << c.Row << "," << c.Column;
    }
    options.chbGridsBold = true;
    EXPECT_EQ(model.index(0, 3).data(Qt::ForegroundRole).value<QColor>(), highlight);
    // Weight and colour are decided separately: the time of the inactive alarm is not bold, yet it
    // takes the highlight colour.
    EXPECT_EQ(model.index(1, 4).data(Qt::ForegroundRole).value<QColor>(), highlight);
    EXPECT_EQ(model.index(1, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0))
        << "the description keeps the colour of its state";
    options.chbGridsBold = false;
    EXPECT_FALSE(model.index(0, 3).data(Qt::ForegroundRole).isValid());
    // Read while the option is off, which shows that the background of the days does not depend on
    // it.
    EXPECT_EQ(model.index(0, 5).data(Qt::BackgroundRole).value<QColor>(),
              ui::ColorValueToQColor(options.edColorEspecialGrids));
    EXPECT_FALSE(model.index(0, 6).data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model.headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // The history grid: its first title bold; the entry's description bold
    // in the highlight colour with the option only.
    const std::int32_t first = window.QryAvisos().FieldByName("IdRegistro")->AsInteger();
    // The entry is added with the window already open, and the history page is opened only
    // afterwards so that it reads the table with the entry in it.
    Insert("BdHistorial", {{{"pFuncion", 3}, {"pRegistro", first}, {"sDescripcion", "Appelé"}}});
    window.ShowInfoPage(4);
    QAbstractItemModel& history = *window.DbGridHistorial->model();
    ASSERT_EQ(history.rowCount(), 1);
    EXPECT_EQ(history.index(0, 2).data().toString(), QString::fromUtf8("Appelé"));
    EXPECT_TRUE(history.headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(history.headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // The option changes while the page stays open. The description must follow it both ways, and
    // the column beside it must stay plain in both states.
    for (const bool option : {true, false}) {
        options.chbGridsBold = option;
        EXPECT_EQ(history.index(0, 2).data(Qt::FontRole).value<QFont>().bold(), option);
        EXPECT_EQ(history.index(0, 2).data(Qt::ForegroundRole).value<QColor>() == highlight, option);
        EXPECT_FALSE(history.index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    }
}

TEST_F(AlarmsWindowTest, TheGridsColumnsComeBackAfterTheWindowClosed) {
    AddAlarm(At(2027, 2, 3, 9, 0));
    {
        // Created with new because the window deletes itself when it closes, so it must not be a
        // local variable. The QPointer becomes null at that deletion, which is how the test can
        // tell that it happened.
        auto* window = new TFormAlarmas(nullptr, *Module, &Sound);
        QPointer<TFormAlarmas> alive(window);
        window->resize(800, 600);
        window->show();
        QCoreApplication::processEvents();
        // The width and the hidden column are set after the pending events have run, so the first
        // layout cannot overwrite them. 333 is simply a width that is easy to recognise in the
        // second window.
        window->DbGrid->setColumnWidth(6, 333);
        window->DbGrid->setColumnHidden(8, true);
        window->close();  // freed on close
        QCoreApplication::processEvents();
        // processEvents does not carry out deferred deletions posted at this level, so they are
        // sent explicitly. The second window is then built when the first is really gone and its
        // layout is stored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
    TFormAlarmas again(nullptr, *Module, &Sound);
    again.resize(800, 600);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.DbGrid->columnWidth(6), 333);
    EXPECT_TRUE(again.DbGrid->isColumnHidden(8));
}

// --- Information tabs, the active form, French titles ----------------------------------------

// The pages' tabs show by the show-tabs option, captioned as MenuInfo names
// them; the none page's tab never shows, and the message page's own caption
// shows exactly while the tabs do not. A tab clicked shows its page as the
// menu does, and the tabs of the pages the alarm fills carry the mark.
TEST_F(AlarmsWindowTest, TheInformationTabsFollowTheTabOptionAndTheMessageCaptionTheOtherWay) {
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Dentiste"}, {"Notas", "Apporter la carte"}});
    Comun::Options().chbVerTabsInfo = true;
    Comun::Options().chbCambiarVentanaInfo = false;
    TFormAlarmas window(nullptr, *Module, &Sound);
    window.resize(800, 600);
    window.show();
    QTabWidget& tabs = *window.pcInfo;
    ASSERT_EQ(tabs.count(), AlarmsWindow::PageCount);
    // Shown, hidden and shown again, to cover the change in both directions. The last pass leaves
    // the tabs visible, which the mouse click further down needs.
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "tabs shown" : "tabs hidden");
        Comun::Options().chbVerTabsInfo = shown;
        window.ApplyAppearance();
        for (int page = 0; page < AlarmsWindow::PageCount; ++page) {
            // The none page has a place in the tab widget, so that page numbers and tab indexes
            // stay equal, but its tab is hidden even when the option shows the others.
            EXPECT_EQ(tabs.isTabVisible(page), shown && page != AlarmsWindow::NonePage) << page;
            EXPECT_EQ(tabs.widget(page)->objectName().toStdString(), AlarmsWindow::PageName(page));
        }
        // isHidden reads the label's own flag. isVisible would be false in every pass, since page
        // 0 is current and the label sits on the message page.
        EXPECT_EQ(window.LblMensaje->isHidden(), shown);
        EXPECT_EQ(window.InfoPanel().Page, 0) << "the page shown stays";
    }
    EXPECT_EQ(tabs.tabText(3), QString::fromUtf8("Message"));
    EXPECT_EQ(tabs.tabText(4), QString::fromUtf8("Historique"));

    // Clicked, the message tab shows the message page and both menus check it.
    QTabBar& bar = *tabs.tabBar();
    // A real click on the middle of the tab, so the signal path of the tab bar is tested and not
    // only a call to ShowInfoPage. Menus, panel state and contents must all follow it.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(3).center());
    EXPECT_EQ(window.InfoPanel().Page, 3);
    EXPECT_EQ(tabs.currentIndex(), 3);
    EXPECT_TRUE(window.MenuInfo->actions()[3]->isChecked());
    EXPECT_FALSE(window.MenuInfo->actions()[0]->isChecked());
    EXPECT_EQ(window.mNotas->toPlainText(), "Apporter la carte");
    // Only the message page is filled.
    for (int page = 0; page < AlarmsWindow::PageCount; ++page)
        EXPECT_EQ(tabs.tabIcon(page).isNull(), page != 3) << page;
}

// The information tabs take the multi-line tabs option.
TEST_F(AlarmsWindowTest, ThePageNamesWrapOntoRowsWithTheMultiLineOption) {
    TFormAlarmas window(nullptr, *Module, &Sound);
    // The shared check gets four things: the window with its tab bar, a way to apply a changed
    // option, here by message, a way to measure the tab rows, and the current page.
    ExpectTabRowsFollowTheOption({window, *window.pcInfo->tabBar(),
                                  [&] { SendAppMessage(&window, WM::kApplyAppearance); },
                                  [&] { return TTabRows::Of(*window.pcInfo); },
                                  [&] { return window.InfoPanel().Page; }});
}

// Record moves made while another form is active leave the pages as they
// are; they catch up when the alarms window is active again, on its own or
// as a window of the client area.
TEST_F(AlarmsWindowTest, ThePagesFollowTheAlarmOnlyWhileTheWindowIsTheActiveForm) {
    // The two alarms differ in their notes and in being active, so both the notes page and the
    // move action show which alarm the window last followed.
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Dentiste"}, {"Notas", "Apporter la carte"}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Garage"}, {"Notas", "Vidange"}, {"FActivo", false}});
    for (const bool inClientArea : {false, true}) {
        SCOPED_TRACE(inClientArea ? "client area" : "own window");
        // Each pass builds a new window and hands it to the host, which makes either this window
        // or another one the active form.
        auto* window = new TFormAlarmas(nullptr, *Module, &Sound);
        TActiveFormHost host(window, inClientArea);
        window->ShowInfoPage(3);
        TDataSet& alarms = window->QryAvisos();
        alarms.First();
        EXPECT_EQ(window->mNotas->toPlainText(), "Apporter la carte") << "active: the pages follow";

        host.ActivateOther();
        // The query really moves to the second alarm here. Only the display stays behind, so for a
        // while the window shows an alarm that is not the current one.
        alarms.Last();
        EXPECT_EQ(window->mNotas->toPlainText(), "Apporter la carte") << "inactive: the pages wait";
        EXPECT_FALSE(window->AccMoverDiario->isEnabled()) << "still the first alarm's state";

        // No record moves in this step: becoming active must by itself bring the pages and the
        // actions up to date with the current alarm.
        host.Activate();
        EXPECT_EQ(window->mNotas->toPlainText(), "Vidange") << "active again: the pages catch up";
        EXPECT_TRUE(window->AccMoverDiario->isEnabled()) << "the inactive alarm can move";
    }
}

// Once the data module speaks French, no title of the grid or row of the
// record view is left as a bare field name, the calculated fields included.
TEST_F(AlarmsWindowTest, TheTitlesAndRowsSpeakFrenchOnceTheDataModuleIsTranslated) {
    // The program translates the data module when it creates it.
    TDataModuleTranslation translation(*Module, "TFormModuloDatos");
    // Has to run before the window is built, because the grid's titles and the captions of the
    // record view come from the fields of the data module.
    Leer_Idioma(translation);
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Dentiste"}});
    TFormAlarmas window(nullptr, *Module, &Sound);
    const auto title = [&](int column) {
        return window.DbGrid->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    };
    const std::pair<int, const char*> cases[] = {
        {0, "Active"},        {1, "Priorité"}, {3, "Date d'activation"}, {6, "Description"},
        {7, "Type"},          {8, "Activation"}, {9, "Action"},          {11, "Historique"},
        {12, "Contact associé"}, {14, "Document incorporé"},
    };
    for (const auto& [column, expected] : cases) EXPECT_EQ(title(column), expected) << column;
    // The list above names chosen columns; this loop covers the rest, failing on any title that is
    // still equal to its field name.
    for (int column = 0; column < window.DbGrid->model()->columnCount(); ++column)
        EXPECT_NE(title(column), window.DbGrid->Columns()[column].FieldName) << column;
    std::size_t rows = 0;
    // A std::function, because the lambda has to call itself to go down through nested rows. The
    // categories at the top are not checked or counted, only the rows below them.
    const std::function<void(const grid::TRecordViewRow*)> walk = [&](const grid::TRecordViewRow* row) {
        for (const grid::TRecordViewRow* child : row->Children()) {
            ++rows;
            EXPECT_NE(child->Editor.Caption, child->Editor.FieldName);
            walk(child);
        }
    };
    for (const grid::TRecordViewRow* top : window.cxVerticalGrid->TopRows()) walk(top);
    // Makes sure the walk met rows at all. On an empty view the comparisons inside it would never
    // run and the test would pass without checking anything.
    EXPECT_GT(rows, 30u);
    const grid::TRecordViewRow* end = window.cxVerticalGrid->FindRowByFieldName("sFinRecurrencia");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Editor.Caption, "Fin de la périodicité");
}

}  // namespace
}  // namespace vesora::testing
