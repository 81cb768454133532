// The message folders window as the user meets it.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>

#include "comms/lan_folders_window.h"
#include "controls/db_grid.h"
#include "engine/components/query_component.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

class TRecordingFoldersHost : public TFoldersHost {
public:
    explicit TRecordingFoldersHost(std::string directory) : directory_(std::move(directory)) {}
    bool MessagesAllowed() override { return true; }
    void ClearUnread() override { Unread = 0; }
    int PurgeDays() override { return Purge; }
    void RunStatement(const std::string& sql) override {
        TVdbQuery query(nullptr);
        query.SetDatabaseName(directory_);
        query.SetSQL(sql);
        query.ExecSQL();
    }
    bool ConfirmDelete(const std::string&) override { return true; }
    void Compose(bool) override {}
    void Reply(int id) override { Replies.push_back(id); }
    void ShowOptions() override {}
    std::vector<std::pair<int, std::string>> Users() override { return {}; }
    std::string ProgramTitle() override { return "Vesora"; }
    int UnreadCount() override { return Unread; }

    int Unread = 2;
    int Purge = 0;
    std::vector<int> Replies;

private:
    std::string directory_;
};

class LanFoldersWindowTest : public TLanTest {
protected:
    LanFoldersWindowTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport), Host(Station.Directory) {
        Messages = Station.MakeTable("BdMensajes");
        Messages->SetIndexName("IndFecha");
    }
    std::unique_ptr<TFormMensajes> Open() {
        auto window = MakeForm<TFormMensajes>(
            *Messages, [this](const std::string& t) { return Station.MakeDataSet(t); }, Host);
        window->show();
        return window;
    }
    int Store(int folder, int kind, bool read = false, TDateTime when = Now()) {
        return Station.Insert("BdMensajes", {{"Bandeja", folder},
                                             {"Tipo", kind},
                                             {"fLeido", read},
                                             {"Fecha", Variant(double(when))},
                                             {"mMensaje", "Texte\r\n"}});
    }

    TRecordingTransport Transport;
    TStationUnderTest Station;
    TRecordingFoldersHost Host;
    std::unique_ptr<TVdbTable> Messages;
};

TEST_F(LanFoldersWindowTest, OpensOnTheReceivedFolderAndClearsTheUnreadCounter) {
    Store(lan::bnRecibidos, lan::tmIndividualRecibido);
    Store(lan::bnEnviados, lan::tmIndividualEnviado);
    auto window = Open();
    EXPECT_EQ(window->windowTitle().toStdString(), "Messages du réseau de Vesora (2 des nouveaux messages)");
    EXPECT_EQ(Host.Unread, 0);
    EXPECT_EQ(window->TabControl->currentIndex(), 1);
    EXPECT_EQ(window->PanelTitulo->text().toStdString(), "Messages reçus");
    EXPECT_EQ(window->PanelNumReg->text(), "1");
    EXPECT_TRUE(window->AccResponder->isEnabled());
    EXPECT_EQ(window->mMensaje->toPlainText(), "Texte");
    window->TabControl->setCurrentIndex(0);
    EXPECT_FALSE(window->AccVaciarBandeja->isEnabled()) << "the all-messages folder cannot be emptied";
    EXPECT_EQ(window->PanelNumReg->text(), "2");
    window->TabControl->setCurrentIndex(3);
    EXPECT_FALSE(window->AccResponder->isEnabled());
}

TEST_F(LanFoldersWindowTest, ACollectiveMessageShowsWhoStillWaitsForIt) {
    const int collective = Store(lan::bnPorEnviar, lan::tmColectivoEnviado);
    for (const char* name : {"Ana", "Marc", "Zoé"})
        Station.Insert("BdMsgBroad", {{"pMensaje", collective}, {"pUsuario", 9}, {"sUsuario", name}});
    auto window = Open();
    window->TabControl->setCurrentIndex(2);
    EXPECT_TRUE(window->PanelMsgOriginal->isVisible());
    EXPECT_EQ(window->LblDestPendientes->text().toStdString(), "Destinataires en attente (3)");
    EXPECT_EQ(window->DbGridPendientes->item(2)->text().toStdString(), "Zoé");
    window->TabControl->setCurrentIndex(1);
    EXPECT_FALSE(window->PanelMsgOriginal->isVisible());
}

TEST_F(LanFoldersWindowTest, MarkingAllReadUnderTheUnreadFilterAndThePurgeOnOpening) {
    const TDateTime today = std::floor(double(Now()));
    const int old = Store(lan::bnRecibidos, lan::tmIndividualRecibido, false, today - 31);
    for (int i = 0; i < 3; ++i) Store(lan::bnRecibidos, lan::tmIndividualRecibido);
    Host.Purge = 30;
    auto window = Open();
    EXPECT_EQ(Station.Message(old).at("Bandeja"), "3");
    window->AccFiltroNoLeidos->trigger();
    EXPECT_EQ(window->PanelNumReg->text(), "3");
    Fakes().Dialogs.Expect("marquer comme lus les 3 messages", Answer::First);
    window->AccMensajesLeidos->trigger();
    EXPECT_EQ(window->PanelNumReg->text(), "0");
    window->AccEliminarFiltroMsg->trigger();
    EXPECT_EQ(window->PanelNumReg->text(), "3");
}

}  // namespace
}  // namespace vesora::testing
