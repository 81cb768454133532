// The main window with two module windows open shows their tabs, the
// current one selected; the about box and the server login show the
// program's texts. With VESORA_SCREENSHOT_DIR set (scripts/screenshots) each
// is also saved there as a picture, at the sizes a person looks at.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "data/forms/server_connection.h"
#include "engine/components/session_component.h"
#include "platform/os/fake_shell.h"
#include "program_fixture.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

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
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        SCOPED_TRACE(width);
        Fakes().Screens.SetMonitors({QRect(0, 0, width, height)});
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
        SendAppMessage(&Main(), WM::kOpenModule, 4, 1);
        Main().MdiArea->cascadeSubWindows();
        EXPECT_TRUE(Main().cxPCModulos->isVisible());
        EXPECT_TRUE(Main().cxPCModulos->isTabVisible(1) && Main().cxPCModulos->isTabVisible(3));
        EXPECT_EQ(Main().cxPCModulos->currentIndex(), 3);
        Main().resize(width, height);
        QApplication::processEvents();
        EXPECT_GT(Main().cxPCModulos->height(), 10);
        Save(Main(), "main-" + std::to_string(width) + "x" + std::to_string(height) + "-modules.png");
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        EXPECT_TRUE(Main().CloseForm());
        Program().Finish();
    }
}

TEST_F(Screenshots, TheAboutBoxAndTheServerLogin) {
    os::TFakeShell shell;
    auto about = MakeForm<TFormAcercade>(shell);
    about->show();
    QApplication::processEvents();
    EXPECT_EQ(about->windowTitle(), QString::fromUtf8("Bienvenu à Vesora"));
    EXPECT_TRUE(about->LblFabricadoPor->text().startsWith(QString::fromUtf8("Fabriqué par :")));
    Save(*about, "about.png");
    // A click on the web address opens it with the desktop's opener.
    about->LblwebClick();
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

}  // namespace
}  // namespace vesora
