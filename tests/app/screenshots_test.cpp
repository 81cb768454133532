// The main window with two module windows open shows their tabs, the
// current one selected; the about box and the server login show the
// program's texts. With VESORA_SCREENSHOT_DIR set (scripts/screenshots) each
// is also saved there as a picture, at the sizes a person looks at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QToolBar>
#include <QLineEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "data/form_controls.h"
#include "data/forms/server_connection.h"
#include "foundation/forms/radio_group.h"
#include "engine/components/session_component.h"
#include "platform/os/fake_shell.h"
#include "program_fixture.h"
#include "app/form_opciones.h"
#include "shell/form_passwords.h"
#include "shell/form_pedir_filtro.h"
#include "shell_form_fixture.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Without VESORA_SCREENSHOT_DIR this returns at once, so the tests still check their windows but
// write nothing. Otherwise the widget is drawn as it stands now, so callers let pending events run
// first. QPixmap::save takes the format from the name's suffix and does not create the folder; a
// failed write fails the test without stopping it.
void Save(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/" + name)));
}

class Screenshots : public testing::ProgramTest {};

TEST_F(Screenshots, OpenModulesShowTheirTabs) {
    Install();
    for (int module : {2, 4})
        Parts.ModuleWindows[module] = [this](int number, QWidget* client) -> QWidget* {
            auto* window = new testing::TTestModuleWindow(number, client, &Main());
            auto* layout = new QVBoxLayout(window);
            layout->addWidget(new QLabel(QString::fromUtf8("Fenêtre du module « %1 »")
                                             .arg(QString::fromStdString(Comun::ModuleNames()[number]))));
            window->setWindowTitle(QString::fromStdString(Comun::ModuleNames()[number]));
            return window;
        };
    // Each size is a whole run of the program, from Start to Finish. The monitor is set before
    // Start so that the program finds that screen size from its first step.
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        SCOPED_TRACE(width);
        Fakes().Screens.SetMonitors({QRect(0, 0, width, height)});
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
        SendAppMessage(&Main(), WM::kOpenModule, 4, 1);
        Main().MdiArea->cascadeSubWindows();
        EXPECT_TRUE(Main().cxPCModulos->isVisible());
        // A module's tab index is its number less one: module 2 has tab 1 and module 4 has tab 3.
        // Module 4 was opened last, so the current index below is 3.
        EXPECT_TRUE(Main().cxPCModulos->isTabVisible(1) && Main().cxPCModulos->isTabVisible(3));
        EXPECT_EQ(Main().cxPCModulos->currentIndex(), 3);
        Main().resize(width, height);
        QApplication::processEvents();
        EXPECT_GT(Main().cxPCModulos->height(), 10);
        Save(Main(), "main-" + std::to_string(width) + "x" + std::to_string(height) + "-modules.png");
        // The answer is queued before CloseForm, which asks the question; Finish then ends this
        // run so that the next size can start anew.
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        EXPECT_TRUE(Main().CloseForm());
        Program().Finish();
    }
}

TEST_F(Screenshots, TheAboutBoxAndTheServerLogin) {
    // Declared before the form that uses it, so it is destroyed after it. It records the requests
    // instead of opening a browser.
    os::TFakeShell shell;
    auto about = MakeForm<TFormAcercade>(shell);
    about->show();
    QApplication::processEvents();
    EXPECT_EQ(about->windowTitle(), QString::fromUtf8("Bienvenue dans Vesora"));
    EXPECT_TRUE(about->LblFabricadoPor->text().startsWith(QString::fromUtf8("Fabriqué par :")));
    Save(*about, "about.png");
    // A click on the web address opens it with the desktop's opener.
    about->LblwebClick();
    // An assertion rather than an expectation: back() on an empty list would be undefined
    // behaviour.
    ASSERT_FALSE(shell.Requests.empty());
    EXPECT_EQ(shell.Requests.back().target, TFormAcercade::WebAddress());

    TVdbSession session(nullptr);
    TServerConnectionRecord record;
    record.UserName = "marie";
    auto login = MakeForm<TFormConexionServidor>(session, record);
    login->show();
    QApplication::processEvents();
    // No server known yet: the server group shows; the OK button waits for a password.
    EXPECT_FALSE(login->gbServidor->isHidden());
    EXPECT_FALSE(login->BtnAceptar->isEnabled());
    EXPECT_TRUE(login->edIP->text().isEmpty());
    Save(*login, "server-login.png");
}

using WindowShots = testing::ShellFormTest;

// Every child widget of the window lies inside it: nothing is cut off.
void ExpectWholeControls(QWidget& window, const std::vector<QWidget*>& controls) {
    // Just the controls passed in are checked, and each pointer must be non-null because it is
    // dereferenced.
    for (QWidget* control : controls) {
        // A control's own position is relative to its parent, so its corner is mapped to the
        // window; controls nested in groups are then measured correctly.
        const QRect inside(control->mapTo(&window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(window.rect().contains(inside)) << control->objectName().toStdString();
    }
}

TEST_F(WindowShots, TheFilterDialogs) {
    testing::TMemoryDataSet contacts;
    contacts.Structure = {{"Nombre", ftString, 60}, {"Notas", ftMemo}, {"Fecha", ftDate}};
    contacts.Open();
    auto filter = MakeForm<TFormPedirFiltro>();
    // The callback is registered before Execute, which brings up the dialog. It must end by
    // closing the dialog, here with the cancel button, so that Execute can return.
    Fakes().Dialogs.ExpectDialog("FormPedirFiltro", [](QDialog& d) {
        auto& f = static_cast<TFormPedirFiltro&>(d);
        f.cbCampoBusqueda->setCurrentIndex(1);
        QApplication::processEvents();
        ExpectWholeControls(f, {f.chbContactoAsociado, f.rgPosTexto, f.BtnCancelar});
        Save(f, "filter.png");
        f.BtnCancelar->click();
    });
    std::string condition;
    filter->Execute(&contacts, condition);

    auto categories = MakeForm<TFormPedirFiltroCat>([](TCategoryChecks& checks) {
        const char* names[] = {"Amis", "Travail", "Famille", "Fournisseurs", "Clients"};
        // The form may offer more boxes than there are names. The test i < 5 hides the surplus and
        // keeps names[i] in bounds: box 4 gets tag 5 and "Clients", box 5 is hidden.
        for (int i = 0; i < checks.Count(); ++i) {
            checks.SetVisible(i, i < 5);
            if (i < 5) {
                checks.SetTag(i, i + 1);
                checks.SetCaption(i, names[i]);
            }
        }
    });
    Fakes().Dialogs.ExpectDialog("FormPedirFiltroCat", [](QDialog& d) {
        auto& f = static_cast<TFormPedirFiltroCat&>(d);
        QApplication::processEvents();
        ExpectWholeControls(f, {f.chbTodasCat, f.BtnCancelar});
        Save(f, "filter-categories.png");
        f.BtnCancelar->click();
    });
    categories->Execute();
}

TEST_F(WindowShots, TheProtectedPagesLayouts) {
    // The widths lie on both sides of the 800 limit checked below: 1280 expects one row, while
    // 799, one pixel short, does not.
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{799, 600}}) {
        SCOPED_TRACE(width);
        Fakes().Screens.SetMonitors({QRect(0, 0, width, height)});
        Comun::Options().WebPagesSaved = 0;  // the first opening: no saved layout
        TWebPagesServices services;
        // One contact with one page entry, whose five parts each end in a carriage return.
        services.ReadContacts = [] {
            return std::vector<PaginasProtegidas::TProtectedContact>{
                {1, "Jean Martin", "Banque\rhttps://banque.example\rjean\rs1\rs2\r"}};
        };
        auto window = MakeForm<TFormPasswords>(services, nullptr);
        window->LoadContacts();
        window->cbNombre->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_EQ(window->OneRow(), width >= 800);
        // A toolbar action is not a widget; widgetForAction gives the button that shows it, or
        // null if the action is not on that toolbar.
        ExpectWholeControls(*window, {window->cbNombre, window->cbEnlace,
                                      window->tbBotones->widgetForAction(window->AccCerrar)});
        Save(*window, "protected-pages-" + std::to_string(width) + ".png");
        window->close();
    }
}

// Every page of the options dialog a person looks at, on a large and on a
// small screen: each control shown lies inside the dialog and inside the
// group or page that holds it.
TEST_F(WindowShots, TheOptionsDialogsPages) {
    const char* pages[] = {"tsGeneral",   "tsConfigFunciones", "tsConfigGrupos", "tsBorrado",   "tsCalHoy",
                           "tsPlanners",  "tsDatosDetallados", "tsDirecciones",  "tsAvisos",    "tsInformes",
                           "tsFuentes",   "tsColores",         "tsDirectorios",  "tsInicio",    "tsEventos",
                           "tsDivisa",    "tsSeguridad",       "tsMensajes"};
    // This list is shared program state, so it is filled before either dialog is made.
    Comun::EventTypes() = {{"Anniversaire", 1}, {"Réunion", 2}};
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        SCOPED_TRACE(width);
        Fakes().Screens.SetMonitors({QRect(0, 0, width, height)});
        TOptionsDialogServices services;
        services.Countries = [] { return std::vector<TCountry>{{7, "France"}}; };
        auto dialog = MakeForm<TFormOpciones>(services);
        dialog->show();
        QApplication::processEvents();
        EXPECT_LE(dialog->height(), height);
        for (const char* page : pages) {
            SCOPED_TRACE(page);
            dialog->ShowPage(page);
            QApplication::processEvents();
            for (const auto& [name, control] : dialog->Controls()) {
                // Controls on pages not currently shown are not visible, so this limits the check
                // to the current page. The parent test protects the dereference below.
                if (!control->isVisible() || control->parentWidget() == nullptr) continue;
                const QRect inDialog(control->mapTo(dialog.get(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(dialog->rect().contains(inDialog)) << name;
                // Geometry is in the parent's coordinates, so this catches a control cut off by
                // its group though still inside the dialog: at x 180 and 40 wide, it overruns a
                // parent 200 wide.
                EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << name;
            }
            // Adding 2 skips the "ts" prefix: "tsGeneral" at width 1280 gives
            // "options-General-1280.png".
            Save(*dialog, "options-" + std::string(page + 2) + "-" + std::to_string(width) + ".png");
        }
        dialog->reject();
    }
}

}  // namespace
}  // namespace vesora
