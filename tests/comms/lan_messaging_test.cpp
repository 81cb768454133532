// Messaging in the program: the engine over the data module's datasets and
// the option record, on the UDP socket of the loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QUdpSocket>

#include "comms/lan_messaging.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

class LanMessagingTest : public TEngineModuleTest {
protected:
    LanMessagingTest() : Comun(Boxes) {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        TOptionRecord& options = Comun::Options();
        options.chbMensajesRed = true;
        options.edPuertoUDP = probe.localPort();
        options.edUsrRed.Set("Accueil");
    }
    TComunScope Comun;
};

TEST_F(LanMessagingTest, SignsOnOverTheDataModulesUsersAndShowsItsState) {
    Data("TblMsgUsr").Open();
    TLanProgramHooks hooks;
    hooks.StartupComplete = [] { return true; };
    hooks.BroadcastAddress = "127.255.255.255";
    TLanMessaging messaging(*Module, hooks);
    messaging.SignOnNetworkMessages();
    ASSERT_TRUE(messaging.Engine().IsListening());
    TDataSet& users = Data("TblMsgUsr");
    users.Refresh();
    ASSERT_EQ(users.RecordCount(), 1);
    EXPECT_EQ(users.FieldByName("sNombre")->AsString(), "Accueil");
    EXPECT_TRUE(users.FieldByName("fOnline")->AsBoolean());
    EXPECT_EQ(messaging.UsersWindow().ImgEstadoUsr->toolTip().toStdString(), "Messages du réseau activés");

    // Its own announcement comes back and changes nothing; a rename goes out.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    users.Refresh();
    EXPECT_EQ(users.RecordCount(), 1);
    Comun::Options().edUsrRed.Set("Réception");
    messaging.ApplyOptions();
    EXPECT_EQ(messaging.UsersWindow().ShownName(), "Réception");

    messaging.SignOffNetworkMessages();
    users.Refresh();
    EXPECT_FALSE(users.FieldByName("fOnline")->AsBoolean());
}

// The folders ask the access code when the messages' own option wants it,
// and when the restore password is on while the program lives in the tray.
TEST_F(LanMessagingTest, TheFoldersAskTheCodeByOptionAndInTheTray) {
    Data("TblMsgUsr").Open();
    struct Case {
        bool ownOption, restorePassword, inTray, asked;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, false},
        {false, true, true, true},    {false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ownOption << c.restorePassword << c.inTray);
        TOptionRecord& options = Comun::Options();
        options.chbPasswordVerMsgRed = c.ownOption;
        options.chbPasswordRestaurar = c.restorePassword;
        int asked = 0;
        TLanProgramHooks hooks;
        hooks.BroadcastAddress = "127.255.255.255";
        hooks.TrayIconShown = [&c] { return c.inTray; };
        hooks.AskAccessCode = [&asked](const std::string& caption) {
            EXPECT_EQ(caption, "Accès aux messages du réseau");
            ++asked;
            return false;
        };
        TLanMessaging messaging(*Module, hooks);
        messaging.ShowFolders();
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        bool shown = false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown |= widget->objectName() == "FormMensajes" && widget->isVisible();
        EXPECT_EQ(shown, !c.asked) << "a refused code shows nothing";
        messaging.CloseMessagesWindow();
    }
}

// Closed by the user, the folders window asks the program to free it
// (the main window answers the posted message with CloseMessagesWindow);
// closed by the program itself, it asks nothing.
TEST_F(LanMessagingTest, TheFoldersWindowClosedByTheUserIsFreed) {
    Data("TblMsgUsr").Open();
    int posted = 0;
    TLanProgramHooks hooks;
    hooks.BroadcastAddress = "127.255.255.255";
    hooks.PostMessagesClosed = [&posted] { ++posted; };
    TLanMessaging messaging(*Module, hooks);
    const auto folders = [] {
        QWidget* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "FormMensajes") found = widget;
        return found;
    };
    messaging.ShowFolders();
    ASSERT_NE(folders(), nullptr);
    folders()->close();
    EXPECT_EQ(posted, 1);
    messaging.CloseMessagesWindow();
    EXPECT_EQ(folders(), nullptr) << "freed";

    messaging.ShowFolders();
    ASSERT_NE(folders(), nullptr);
    messaging.CloseMessagesWindow();
    EXPECT_EQ(posted, 1) << "the program's own close posts nothing";
    EXPECT_EQ(folders(), nullptr);
}

}  // namespace
}  // namespace vesora::testing
