// The network users window as the user meets it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "comms/lan_users_window.h"
#include "controls/db_grid.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

class TRecordingUsersHost : public TUsersWindowHost {
public:
    bool MessagesAllowed() override { return Allowed; }
    bool MessagesActive() override { return Active; }
    void ToggleMessagesActive() override { Active = !Active; }
    void ShowFolders() override {}
    void Compose(bool collective, int recipientId) override { Composed.push_back({collective, recipientId}); }
    void ShowOptions() override {}
    bool ConfirmDelete(const std::string& name) override {
        Deleted.push_back(name);
        return true;
    }
    bool StoredFilter() override { return Filter; }
    void StoreFilter(bool filtered) override { Filter = filtered; }
    std::string ProgramTitle() override { return "Vesora"; }

    bool Allowed = true;
    bool Active = true;
    bool Filter = false;
    std::vector<std::string> Deleted;
    std::vector<std::pair<bool, int>> Composed;
};

class LanUsersWindowTest : public TLanTest {
protected:
    LanUsersWindowTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Station.Engine->SignOnNetworkMessages();
        Station.AddUser("Ana", "ana", "POSTE1", true);
        Station.AddUser("Marc", "marc", "POSTE2", false);
        Grid = Station.MakeTable("BdMsgUsr");
        Grid->SetIndexName("IndNombre");
        Window = MakeForm<TFormMsgUsuarios>(*Grid, *Station.Engine, Host);
        Window->show();
        QApplication::setActiveWindow(Window.get());
    }
    ~LanUsersWindowTest() override { Window.reset(); }

    // Whether the popup offers to delete the user of that name.
    bool Deletable(const std::string& name) {
        EXPECT_TRUE(Grid->Locate("sNombre", Variant(name), {}));
        Window->MenuMensajesPopup();
        return Window->AccEliminarUsr->isEnabled();
    }

    TRecordingTransport Transport;
    TStationUnderTest Station;
    TRecordingUsersHost Host;
    std::unique_ptr<TVdbTable> Grid;
    std::unique_ptr<TFormMsgUsuarios> Window;
};

TEST_F(LanUsersWindowTest, OwnAndOnlineUsersCannotBeDeleted) {
    EXPECT_EQ(Window->PanelNumReg->text(), "3");
    EXPECT_FALSE(Deletable("Moi"));
    EXPECT_FALSE(Deletable("Ana"));
    ASSERT_TRUE(Deletable("Marc"));
    Window->AccEliminarUsr->trigger();
    EXPECT_EQ(Host.Deleted, std::vector<std::string>{"Marc"});
    EXPECT_EQ(Window->PanelNumReg->text(), "2");

    Station.Engine->UDPServerUDPRead(lan::Offline({"Ana", "ana", "POSTE1"}, "10.0.0.1").Wire());
    Grid->Refresh();
    EXPECT_TRUE(Deletable("Ana")) << "after her OF";
}

TEST_F(LanUsersWindowTest, TheOnlineFilterComesBack) {
    Window->AccFiltroOnline->trigger();
    EXPECT_EQ(Window->PanelNumReg->text(), "2");
    Window->close();
    EXPECT_TRUE(Host.Filter);
    Window->show();
    EXPECT_TRUE(Window->AccFiltroOnline->isChecked());
    EXPECT_EQ(Window->PanelNumReg->text(), "2");
    Window->AccFiltroOnline->trigger();
    EXPECT_EQ(Window->PanelNumReg->text(), "3");
}

TEST_F(LanUsersWindowTest, DeactivationAsksFirstAndNonChangesNothing) {
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Désactiver les messages sur le réseau");
    EXPECT_EQ(Window->ImgEstadoUsr->toolTip().toStdString(), "Messages du réseau activés");
    Fakes().Dialogs.Expect("désactiver temporairement", Answer::Second);
    Window->AccUsrOnline->trigger();
    EXPECT_TRUE(Host.Active);
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Désactiver les messages sur le réseau");
    Fakes().Dialogs.Expect("désactiver temporairement", Answer::First);
    Window->AccUsrOnline->trigger();
    EXPECT_FALSE(Host.Active);
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Activer les messages sur le réseau");
    Window->AccUsrOnline->trigger();
    EXPECT_TRUE(Host.Active) << "activation asks nothing";
}

TEST_F(LanUsersWindowTest, WithMessagesNotAllowedNothingCanBeSent) {
    Host.Allowed = false;
    Window->ActualizarEstadoMensajes();
    for (QAction* action : {Window->AccEnviarMsg, Window->AccEnviarBroad, Window->AccUsrOnline})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(Window->ImgEstadoUsr->toolTip().toStdString(), "Messages du réseau désactivés");
    Window->AccEnviarMsg->trigger();
    EXPECT_TRUE(Host.Composed.empty());
}

}  // namespace
}  // namespace vesora::testing
