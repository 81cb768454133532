// The main window as a user meets it, started by the program on an installed
// data directory: module windows opened by message, by go-to request and at
// start-up, the start-up handler stopped by a close while the splash shows,
// the backup reminder, the clock's byte at exit, the close sequence retried
// after a failing pack, the tray and its password, a due alarm fired through
// the window once and never while another scan holds the alarms, an alarm
// expired while the program was closed reviewed at start and then fired,
// the alarm scan of the hour timer on a new day, child windows closed with
// the re-sort warning put back, and the wheel over grids.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QMdiArea>
#include <QPrintDialog>
#include <QPrinter>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <stdexcept>

#include "controls/notify_icon.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/options/program_start.h"
#include "foundation/program_constants.h"
#include "modules/calendar/reminders/form_comprobar_avisos.h"
#include "platform/report/quick_report.h"
#include "program_fixture.h"
#include "app/application_events.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/form_reloj.h"
#include "app/program_host.h"
#include "app/program_parts.h"

namespace vesora {
namespace {

using testing::TTestModuleWindow;
using ui::testing::Answer;
using ui::testing::Fakes;

class MainWindow : public testing::ProgramTest {
protected:
    MainWindow() { Install(); }

    // Module windows 2 and 4 exist; each creation is logged with the caption at that moment.
    void RegisterModules(std::initializer_list<int> modules = {2, 4}) {
        for (int module : modules)
            Parts.ModuleWindows[module] = [this](int number, QWidget* client) -> QWidget* {
                Created.push_back({number, Main().windowTitle().toStdString()});
                auto* window = new TTestModuleWindow(number, client, &Main());
                Windows[number] = window;
                return window;
            };
    }
    void Run() {
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        ASSERT_TRUE(Main().StartupFinished());
    }
    void CloseProgram() {
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        EXPECT_TRUE(Main().CloseForm());
    }

    std::vector<std::pair<int, std::string>> Created;
    std::map<int, QPointer<TTestModuleWindow>> Windows;
};

// The event types' pictures are read when the data module opens the
// tables it keeps open, before any module window asks for them.
TEST_F(MainWindow, TheEventTypePicturesAreReadAtStart) {
    Run();
    ASSERT_NE(FormComun(), nullptr);
    EXPECT_FALSE(Comun::EventTypes().empty());
    EXPECT_EQ(FormComun()->ilEventos.Count(), static_cast<int>(Comun::EventTypes().size()));
    CloseProgram();
}

TEST_F(MainWindow, OpensModulesByMessageAndPressesOnlyTheirButton) {
    RegisterModules();
    Run();
    EXPECT_FALSE(Main().Action("AccCalendario")->isEnabled());  // no window for the calendar
    EXPECT_TRUE(Main().Action("AccDireccion")->isEnabled());
    SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
    ASSERT_NE(Main().FindModuleWindow(2), nullptr);
    EXPECT_EQ(Main().CurrentModule(), 2);
    EXPECT_TRUE(Main().Action("AccDireccion")->isChecked());
    // Again: only the button.
    SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
    EXPECT_EQ(Created.size(), 1u);
    // Numbers that name no module open nothing.
    for (int module : {0, 7, 50, -1}) SendAppMessage(&Main(), WM::kOpenModule, module, 1);
    EXPECT_EQ(Created.size(), 1u);
    EXPECT_EQ(Main().CurrentModule(), 2);
    // A module without a window opens nothing.
    SendAppMessage(&Main(), WM::kOpenModule, 1, 1);
    EXPECT_EQ(Main().CurrentModule(), 2);
    // The command opens the other one; the tabs show both, the active one current.
    Main().Action("AccTareas")->trigger();
    EXPECT_EQ(Main().CurrentModule(), 4);
    EXPECT_TRUE(Main().Action("AccTareas")->isChecked());
    EXPECT_FALSE(Main().Action("AccDireccion")->isChecked());
    EXPECT_TRUE(Main().cxPCModulos->isTabVisible(1));
    EXPECT_TRUE(Main().cxPCModulos->isTabVisible(3));
    EXPECT_FALSE(Main().cxPCModulos->isTabVisible(0));
    EXPECT_EQ(Main().cxPCModulos->currentIndex(), 3);
    EXPECT_EQ(Comun::Globals().CommandTargetForm, Main().FindModuleWindow(4));
    // A closed window posts its end; the main window forgets it.
    Main().MdiArea->activeSubWindow()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(Main().FindModuleWindow(4), nullptr);
    EXPECT_FALSE(Main().Action("AccTareas")->isChecked());
    CloseProgram();
}

// A module window on the module-window base with its entry of the main menu.
class TMenuModuleWindow : public tFormMdi {
public:
    TMenuModuleWindow(int module, QWidget* client) : tFormMdi(client, module) {
        setObjectName(QString("Module%1").arg(module));
        MainMenuEntry = new QMenu(QString("Module %1").arg(module), this);
        MainMenuEntry->addAction("Voir");
        SetupModuleWindow();
    }
};

// The active module window's entry stands after the view menu, in place of
// the entry of the window active before it, and goes with the last window.
TEST_F(MainWindow, TheActiveModuleWindowsMenuStandsInTheMenuBar) {
    for (int module : {2, 4})
        Parts.ModuleWindows[module] = [](int number, QWidget* client) -> QWidget* {
            return new TMenuModuleWindow(number, client);
        };
    Run();
    const auto entries = [this] {
        std::vector<std::string> titles;
        for (QAction* entry : Main().MainMenu->actions()) titles.push_back(entry->text().toStdString());
        return titles;
    };
    const std::vector<std::string> own = entries();
    const auto view = Main().MainMenu->actions().indexOf(Main().findChild<QMenu*>("Ver1")->menuAction());
    ASSERT_GE(view, 0);
    const auto withEntry = [&](const std::string& title) {
        std::vector<std::string> titles = own;
        titles.insert(titles.begin() + view + 1, title);
        return titles;
    };
    SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
    EXPECT_EQ(entries(), withEntry("Module 2"));
    Main().Action("AccTareas")->trigger();
    EXPECT_EQ(entries(), withEntry("Module 4"));
    Main().MdiArea->activeSubWindow()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(entries(), withEntry("Module 2"));
    Main().MdiArea->activeSubWindow()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(entries(), own);
    CloseProgram();
}

// The printer set-up of the file menu chooses the program's printer, which
// every report's printer then starts from.
TEST_F(MainWindow, ThePrinterSetUpChoosesTheProgramsPrinterForLaterReports) {
    Run();
    QAction* setup = Main().Action("AccConfigImpresora");
    ASSERT_TRUE(setup->isEnabled());
    report::ProgramPrinter().setColorMode(QPrinter::Color);
    Fakes().Dialogs.ExpectDialog("PrinterSetupDialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configuration de l'imprimante"));
        // What the user chose, as the dialog leaves it in the printer.
        static_cast<QPrintDialog&>(dialog).printer()->setColorMode(QPrinter::GrayScale);
        dialog.done(QDialog::Accepted);
    });
    setup->trigger();
    Fakes().Dialogs.Verify();
    report::TQuickRep later;
    EXPECT_EQ(later.Printer().colorMode(), QPrinter::GrayScale);
    report::ProgramPrinter().setColorMode(QPrinter::Color);
    CloseProgram();
}

TEST_F(MainWindow, AGotoRequestOpensAProtectedModuleAskingItsCodeUnlessToldNot) {
    RegisterModules();
    WriteOptions([](TOptionRecord& record, TOptionStore& store) {
        store.StorePassword("secret");
        record.clbPasswordFunciones[1] = true;
    });
    Run();
    // lParam 1: the code is asked; refused, nothing opens.
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) { dialog.reject(); });
    SendGotoRecord(&Main(), {2, 17, 3}, 1);
    EXPECT_EQ(Main().FindModuleWindow(2), nullptr);
    EXPECT_FALSE(Main().Action("AccDireccion")->isChecked());
    // lParam 2: no code; the request goes on to the window as a record request (0).
    SendGotoRecord(&Main(), {2, 17, 3}, 2);
    ASSERT_NE(Windows[2], nullptr);
    EXPECT_EQ(Windows[2]->Messages, std::vector<int>({WM::kGotoRecord}));
    EXPECT_EQ(Fakes().Dialogs.Dialogs().size(), 1u);
    CloseProgram();
}

TEST_F(MainWindow, ReopensTheFlaggedModulesInOrderUnderTheLoadingCaption) {
    RegisterModules();
    WriteOptions([](TOptionRecord& record, TOptionStore& store) {
        record.clbVentanasIni[1] = record.clbVentanasIni[3] = true;
        // A flag beyond the sixth, protected, with a password stored, opens
        // nothing and asks nothing.
        record.clbVentanasIni[6] = true;
        record.clbPasswordFunciones[6] = true;
        store.StorePassword("secret");
    });
    Run();
    const std::string loading = "Vesora (CHARGEMENT DES FENÊTRES INITIALES)";
    EXPECT_EQ(Created, (std::vector<std::pair<int, std::string>>{{2, loading}, {4, loading}}));
    EXPECT_EQ(Main().windowTitle(), "Vesora");
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_EQ(Main().CurrentModule(), 4);
    // Closing remembers the open windows when asked to reopen them.
    Comun::Options().chbVentanasIniCerrar = true;
    CloseProgram();
    const auto saved = ReadOptions();
    for (int module = 1; module <= 6; ++module)
        EXPECT_EQ(bool(saved->ModulesOpenAtExit[module - 1]), module == 2 || module == 4) << module;
}

TEST_F(MainWindow, ACloseAcceptedWhileTheSplashShowsStopsTheStartupHandler) {
    RegisterModules();
    WriteOptions([](TOptionRecord& record, TOptionStore&) { record.clbVentanasIni[1] = true; });
    Fakes().Clock.Set({2024, 3, 14, 10, 0, 0, 0});
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    // The alarm clock waits for an alarm a minute ahead.
    AddAlarm("Rendez-vous", 2024, 3, 14, 10, 1);
    int looks = 0;
    Main().SplashVisible = [&] {
        if (++looks == 2) {
            Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
            Main().close();
        }
        return true;
    };
    QApplication::processEvents();
    EXPECT_EQ(looks, 2);
    EXPECT_FALSE(Main().StartupFinished());
    EXPECT_TRUE(Created.empty());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Main().CloseSequence().Complete());
    // The alarm clock went with the datasets: nothing fires from a closed program.
    EXPECT_EQ(Main().DueAlarms(), nullptr);
    Fakes().Clock.Advance(2 * 60 * 1000);
    EXPECT_TRUE(AlarmDialog.Shown.empty());
}

TEST_F(MainWindow, TheBackupReminderCountsWholeDaysFromTheLastBackup) {
    struct Case {
        const char* name;
        int daysAgo;  // -1: never
        bool asked;
    } cases[] = {{"never backed up", -1, false}, {"9 days", 9, false}, {"10 days", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int backups = 0;
        Parts.ShowBackupDialog = [&] { ++backups; };
        const ui::LocalDateTime now = Fakes().Clock.Now();
        WriteOptions([&](TOptionRecord& record, TOptionStore&) {
            record.LastBackup = c.daysAgo < 0 ? 0.0 : EncodeDate(now.Year, now.Month, now.Day) - c.daysAgo + 0.75;
        });
        if (c.asked) Fakes().Dialogs.Expect("Cela fait plus de 10 jours que vous n'avez pas lancé une sauvegarde");
        Run();
        EXPECT_EQ(backups, c.asked ? 1 : 0);
        CloseProgram();
        Program().Finish();
        Fakes().Dialogs.Verify();
    }
}

TEST_F(MainWindow, TheClockVisibleAtExitIsRememberedOnlyWhenItShouldComeBack) {
    struct Case {
        int startOption;
        bool shown;
        int byte;
    } cases[] = {{2, true, 255}, {1, true, 0}, {2, false, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startOption * 10 + c.shown);
        WriteOptions([&](TOptionRecord& record, TOptionStore&) {
            record.rgInicioReloj = static_cast<std::uint8_t>(c.startOption);
            record.ClockVisibleAtExit = 0;
        });
        Run();
        if (c.shown) {
            Main().ShowClock();
            EXPECT_EQ(Program().Clock()->parentWidget(), Main().PanelReloj);
        } else {
            Main().HideClock();
        }
        EXPECT_EQ(Main().ClockShown(), c.shown);
        CloseProgram();
        EXPECT_EQ(ReadOptions()->ClockVisibleAtExit, c.byte);
        Program().Finish();
    }
    // The byte makes the clock come back at the next start.
    WriteOptions([](TOptionRecord& record, TOptionStore&) {
        record.rgInicioReloj = 2;
        record.ClockVisibleAtExit = 255;
    });
    Run();
    EXPECT_TRUE(Main().ClockShown());
    CloseProgram();
}

class TFailingPack : public TDataProtection {
public:
    int Failures = 1;
    int Packs = 0;
    bool UnpackAtStart(bool) override { return true; }
    void PackOnExit() override {
        if (Failures-- > 0) throw std::runtime_error("disque plein");
        ++Packs;
    }
    bool ShowUnsafeDataWindow() override { return false; }
};

TEST_F(MainWindow, AFailingPackKeepsTheWindowAndTheNextCloseFinishesPackingAndTheTemporaryFolder) {
    TFailingPack pack;
    Parts.DataProtection = &pack;
    WriteOptions([](TOptionRecord& record, TOptionStore&) { record.chbEmpaquetarDatos = true; });
    Run();
    Constantes::PrepareTempFolder();
    ASSERT_TRUE(std::filesystem::exists(Constantes::GetTempFolder()));
    Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
    Fakes().Dialogs.Expect("disque plein");
    EXPECT_FALSE(Main().CloseForm());
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(pack.Packs, 0);
    EXPECT_TRUE(std::filesystem::exists(Constantes::GetTempFolder()));
    CloseProgram();
    EXPECT_EQ(pack.Packs, 1);
    EXPECT_FALSE(std::filesystem::exists(Constantes::GetTempFolder()));
    EXPECT_TRUE(ReadOptions()->WindowPlacements[0].Valid);
}

TEST_F(MainWindow, WithoutProtectionTheUnsafeDataWindowDecidesTheClose) {
    struct TUnsafe : TDataProtection {
        bool Ok = true;
        bool UnpackAtStart(bool) override { return true; }
        void PackOnExit() override {}
        bool ShowUnsafeDataWindow() override { return Ok; }
    } unsafe;
    Parts.DataProtection = &unsafe;
    Run();
    EXPECT_FALSE(Main().CloseForm());  // OK in that window refuses the close
    EXPECT_FALSE(Main().ClosingAccepted());
    unsafe.Ok = false;
    EXPECT_TRUE(Main().CloseForm());
}

TEST_F(MainWindow, TheTrayKeepsTheProgramWhileItsPasswordIsRefusedAndOnlyRaisesAModalDialog) {
    WriteOptions([](TOptionRecord& record, TOptionStore& store) {
        record.chbPasswordRestaurar = true;
        store.StorePassword("secret");
    });
    Run();
    Main().MinimizeToTray();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Main().NotifyIcon->Visible());
    // A modal dialog open: the restore only brings it forward.
    QDialog modal;
    modal.setModal(true);
    modal.show();
    Main().RestoreFromTray();
    EXPECT_FALSE(Main().isVisible());
    modal.hide();
    // The password refused: the program stays in the tray, its menu back.
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString().rfind("Restaurer Vesora", 0), 0u);
        dialog.reject();
    });
    Fakes().Tray.LastIcon()->Send(ui::kTrayLeftButtonUp);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Main().IsTrayIdle());
    EXPECT_EQ(Main().NotifyIcon->PopupMenu, Main().PopupBarraTareas);
    // Given: the window comes back and the icon goes.
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        auto& password = static_cast<TFormPassword&>(dialog);
        password.EditPassword->setText("secret");
        password.BtnAceptar->click();
    });
    Main().RestoreFromTray();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Main().NotifyIcon->Visible());
    CloseProgram();
}

TEST_F(MainWindow, ADueAlarmFiresOnceAndWaitsWhileAnotherScanHoldsTheAlarms) {
    Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
    Run();
    AddAlarm("Rendez-vous", 2027, 2, 1, 8, 1);
    Fakes().Clock.Advance(30 * 1000);
    EXPECT_TRUE(AlarmDialog.Shown.empty());
    Fakes().Clock.Advance(10 * 60 * 1000);
    EXPECT_EQ(AlarmDialog.Shown, std::vector<std::string>{"Rendez-vous à 08:01:00"});
    // A scan running elsewhere (one of its dialogs open) holds the alarms:
    // the moment passes without a second scan, and the first clock tick
    // after it has ended fires the alarm.
    AddAlarm("Appel", 2027, 2, 1, 8, 20);
    TFormModuloDatos& module = *Program().DataModule();
    module.AlarmScanRunning = true;
    Fakes().Clock.Set({2027, 2, 1, 8, 19, 58, 0});
    Fakes().Clock.Advance(10 * 1000);
    EXPECT_EQ(AlarmDialog.Shown.size(), 1u);
    module.AlarmScanRunning = false;
    Fakes().Clock.Advance(5000);
    ASSERT_EQ(AlarmDialog.Shown.size(), 2u);
    EXPECT_EQ(AlarmDialog.Shown[1].rfind("Appel à 08:20:", 0), 0u) << AlarmDialog.Shown[1];
    Fakes().Clock.Advance(60 * 1000);
    EXPECT_EQ(AlarmDialog.Shown.size(), 2u);
    CloseProgram();
}

TEST_F(MainWindow, AnAlarmThatExpiredWhileClosedIsReviewedAtStartThenFiresLate) {
    TProgramParts pieces;
    BeforeStart = [&](TProgram& program) { pieces.Wire(Parts, program); };
    WriteOptions([](TOptionRecord& record, TOptionStore&) {
        record.chbRecordarAvisosCaducados = true;
        record.chbAvisarDatosInseguros = false;  // the close asks its question, no unprotected-data warning
    });
    Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
    Run();
    AddAlarm("Dentiste", 2027, 2, 1, 9, 0);
    CloseProgram();
    Program().Finish();
    // The next morning: the review shows the expired alarm before the first
    // scan fires it, marked late.
    Fakes().Clock.Set({2027, 2, 2, 10, 0, 0, 0});
    Fakes().Dialogs.ExpectDialog("FormComprobarAvisos", [this](QDialog& dialog) {
        auto& review = static_cast<TFormComprobarAvisos&>(dialog);
        EXPECT_EQ(review.windowTitle().toStdString(), "Visualisation des alarmes qui ont expiré");
        EXPECT_TRUE(AlarmDialog.Shown.empty());
        review.BtnAceptar->click();
    });
    Run();
    ASSERT_EQ(AlarmDialog.Shown.size(), 1u);
    EXPECT_EQ(AlarmDialog.Shown[0].rfind("Dentiste à 10:00:", 0), 0u) << AlarmDialog.Shown[0];
    CloseProgram();
}

TEST_F(MainWindow, TheHourTimerScansTheAlarmsOnTheFirstTickOfANewDay) {
    Fakes().Clock.Set({2024, 3, 14, 23, 59, 50, 0});
    Run();
    // The alarm clock's timer waits only for today's alarms: tomorrow's
    // fires because the new day's first tick scans and arms it.
    AddAlarm("Réveil", 2024, 3, 15, 0, 1);
    Fakes().Clock.Advance(2000);  // the first tick, 23:59:55
    EXPECT_FALSE(Main().DueAlarms()->ArmedMoment().has_value());
    Fakes().Clock.Advance(5000);  // 00:00:00, the first tick of the new day
    EXPECT_TRUE(Main().DueAlarms()->ArmedMoment().has_value());
    EXPECT_TRUE(AlarmDialog.Shown.empty());
    Fakes().Clock.Advance(60 * 1000);
    EXPECT_EQ(AlarmDialog.Shown, std::vector<std::string>{"Réveil à 00:01:00"});
    EXPECT_EQ(Main().PanelFecha->text().toStdString(), "Vendredi, 15 mars 2024");
    CloseProgram();
}

TEST_F(MainWindow, ClosingChildWindowsPutsTheResortWarningBackAndSaysWhetherAllWent) {
    RegisterModules();
    Run();
    for (bool warn : {true, false}) {
        Comun::Options().chbAvisarReordenar = warn;
        SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
        SendAppMessage(&Main(), WM::kOpenModule, 4, 1);
        Windows[4]->RefuseClose = true;
        EXPECT_EQ(SendAppMessage(&Main(), WM::kCloseModules), 0);
        EXPECT_EQ(Main().FindModuleWindow(2), nullptr);
        EXPECT_NE(Main().FindModuleWindow(4), nullptr);
        EXPECT_EQ(Comun::Options().chbAvisarReordenar, warn);
        Windows[4]->RefuseClose = false;
        EXPECT_EQ(SendAppMessage(&Main(), WM::kCloseModules), 1);
        EXPECT_EQ(Comun::Options().chbAvisarReordenar, warn);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    CloseProgram();
}

TEST_F(MainWindow, AModuleWindowWhoseCloseBeganIsNoLongerFound) {
    bool refuse = true;
    Parts.ModuleWindows[3] = [this, &refuse](int number, QWidget* client) -> QWidget* {
        auto* window = new tFormMdi(client, number);
        window->MainWindow = &Main();
        window->OnClose = [&refuse](TCloseAction& action) {
            if (refuse) action = caNone;
        };
        window->SetupModuleWindow();
        return window;
    };
    Run();
    SendAppMessage(&Main(), WM::kOpenModule, 3, 1);
    QWidget* window = Main().FindModuleWindow(3);
    ASSERT_NE(window, nullptr);
    window->close();  // refused, but on its way out
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Main().FindModuleWindow(3), nullptr);
    refuse = false;
    CloseProgram();
}

TEST_F(MainWindow, AlarmDeactivationMessagesShowTheirBoxes) {
    Run();
    Fakes().Dialogs.Expect("parce qu'il a été déplacé à une date précédente");
    SendAppMessage(&Main(), WM::kAlarmDeactivated, 1);
    Fakes().Dialogs.Expect("sa date d'activation finale a été atteinte");
    SendAppMessage(&Main(), WM::kAlarmDeactivated, 2);
    SendAppMessage(&Main(), WM::kAlarmDeactivated, 3);
    EXPECT_EQ(Fakes().Dialogs.Boxes().size(), 2u);
    // The data module's notice is posted: its box waits for the event loop.
    TProgramDataHost host(Main(), Parts.Lan);
    host.AlarmDeactivated(2);
    EXPECT_EQ(Fakes().Dialogs.Boxes().size(), 2u);
    Fakes().Dialogs.Expect("sa date d'activation finale a été atteinte");
    QApplication::processEvents();
    EXPECT_EQ(Fakes().Dialogs.Boxes().size(), 3u);
    CloseProgram();
}

TEST_F(MainWindow, TheViewMenuWritesItsOptionAndShowsOrHidesItsBar) {
    Run();
    QAction* status = Main().findChild<QAction*>("OpcVerBarraEstado");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isChecked());
    status->trigger();
    EXPECT_FALSE(Comun::Options().chbBarraEstado);
    EXPECT_TRUE(Main().PanelBarraEstado->isHidden());
    Main().findChild<QAction*>("OpcVerNavegacion")->trigger();
    EXPECT_TRUE(Main().PanelDerecha->isHidden());
    CloseProgram();
    EXPECT_FALSE(ReadOptions()->chbBarraEstado);
}

TEST_F(MainWindow, TheToolbarShowsItsPicturesAtTheChosenSizeAndTheMenusTheSmallOnes) {
    Run();
    QToolButton* contacts = Main().ModuleButtons[2];
    for (const bool small : {false, true}) {
        Comun::Options().chbBotonesMini = small;
        Main().ApplyOptions();
        const QSize size = small ? QSize(24, 24) : QSize(32, 32);
        EXPECT_EQ(Main().tbPrincipal->iconSize(), size);
        // A picture drawn at that size, not a 16-pixel one left small.
        EXPECT_EQ(contacts->icon().actualSize(size), size) << small;
    }
    EXPECT_EQ(contacts->defaultAction()->icon().actualSize(QSize(16, 16)), QSize(16, 16));
    CloseProgram();
}

TEST_F(MainWindow, TheWheelOverAGridMovesItsRowAndLeavesOtherControlsAlone) {
    Run();
    QStandardItemModel model(5, 1);
    QTableView grid;
    grid.setModel(&model);
    grid.show();
    grid.setCurrentIndex(model.index(1, 0));
    grid.setFocus();
    QApplication::setActiveWindow(&grid);
    ASSERT_EQ(QApplication::focusWidget(), &grid);
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(grid.viewport(), -120);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    wheel(grid.viewport(), 120);
    wheel(grid.viewport(), 120);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    QLineEdit edit;
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    wheel(&edit, -120);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    CloseProgram();
}

TEST(Hints, TheMarkerKeepsAHintNinetySeconds) {
    struct Case {
        const char* hint;
        const char* text;
        int ms;
    } cases[] = {
        {"Ouvrir", "Ouvrir", 3000},
        {"Ouvrir|Ouvrir le calendrier", "Ouvrir", 3000},
        {"Rendez-vous{<90>}", "Rendez-vous", 90000},
        {"Avant{<90>}après", "Avant{<90>}après", 90000},
        {"", "", 3000},
    };
    for (const Case& c : cases) {
        const THintDisplay shown = HintDisplay(c.hint);
        EXPECT_EQ(shown.Text, c.text) << c.hint;
        EXPECT_EQ(shown.Milliseconds, c.ms) << c.hint;
    }
}

}  // namespace
}  // namespace vesora
