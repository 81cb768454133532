// Writing and answering messages as the user meets the windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "comms/lan_compose_windows.h"
#include "comms/lan_pictures.h"
#include "foundation/options/comun.h"
#include "foundation/forms/service_boxes.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Each test works as one station, luis on POSTE7, whose engine sends into a transport that
// records. A test queues what the dialogs will meet, calls NuevoMensajeRed or ResponderMensajeRed,
// then reads the station's tables and the recorded datagrams. Members are built in the order they
// are declared, so Transport must stay above Station, which is constructed with it, and Station
// above Services, whose Tables function reaches into it.
class LanComposeTest : public TLanTest {
protected:
    LanComposeTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Station.Engine->SignOnNetworkMessages();  // the own row
        // Signing on sends datagrams of its own; dropping them leaves only what the test causes.
        Transport.Sent.clear();
        Services.Tables = [this](const std::string& t) { return Station.MakeDataSet(t); };
        Services.OwnUser = "luis";
        Services.OwnComputer = "POSTE7";
    }

    TUseServiceBoxes Boxes;
    TRecordingTransport Transport;
    TStationUnderTest Station;
    TComposeServices Services;
};

TEST_F(LanComposeTest, TheEditorTakesExactlyTheLongestText) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    // The script has to be queued first: the dialog opens and is answered inside NuevoMensajeRed,
    // so the checks after that call see the finished result.
    Fakes().Dialogs.ExpectDialog("FormEditarMensaje", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarMensaje&>(dialog);
        editor.mMensaje->setPlainText(QString(64001, QLatin1Char('a')));
        // The refusal box comes up during the click, so its expected text is set just before it.
        Fakes().Dialogs.Expect("La dimension maximum d'un message de réseau est de 64000 caractères.");
        editor.BtnAceptar->click();
        EXPECT_TRUE(editor.isVisible()) << "the editor stays open";
        editor.mMensaje->setPlainText(QString(64000, QLatin1Char('a')));
        editor.BtnAceptar->click();
    });
    NuevoMensajeRed(*Station.Engine, Services, false, ana);
    const auto messages = Station.Rows("BdMensajes");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].at("mMensaje").size(), 64000u);
    EXPECT_EQ(messages[0].at("pDestino"), std::to_string(ana));
    EXPECT_EQ(messages[0].at("Bandeja"), "2") << "no OK has come yet";
    // Ana is online, so the first send goes out, and is counted, as soon as the editor is
    // accepted.
    EXPECT_EQ(messages[0].at("NumEnvios"), "1");
    ASSERT_EQ(Transport.SentWith("MS").size(), 1u);
}

TEST_F(LanComposeTest, ACharacterTheNetworkCannotCarryIsRefused) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    Fakes().Dialogs.ExpectDialog("FormEditarMensaje", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarMensaje&>(dialog);
        // The é and the ° come before the Ω and pass, so the box must name the first character the
        // wire's code page lacks.
        editor.mMensaje->setPlainText(QString::fromUtf8("Température : 20 °C, Ω = 3"));
        Fakes().Dialogs.Expect("« Ω »");
        editor.BtnAceptar->click();
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::Second);
        editor.BtnCancelar->click();
        EXPECT_TRUE(editor.isVisible()) << "Non keeps the editor open";
        Fakes().Dialogs.Expect("ANNULER les modifications", Answer::First);
        editor.BtnCancelar->click();
    });
    NuevoMensajeRed(*Station.Engine, Services, false, ana);
    EXPECT_TRUE(Station.Rows("BdMensajes").empty());
}

// Eleven added users and the own row make 12 listed; the own row is left out of the selection,
// which gives 11. The first four added are online and are sent to, so the other 7 stay in
// BdMsgBroad.
TEST_F(LanComposeTest, TodosWithTwelveListedSelectsElevenOthers) {
    for (int i = 0; i < 11; ++i) Station.AddUser("U" + std::to_string(i), "u" + std::to_string(i), "PC", i < 4);
    Fakes().Dialogs.ExpectDialog("FormEditarMensaje", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarMensaje&>(dialog);
        EXPECT_EQ(editor.cbBroadcast->currentIndex(), 2) << "the editor opens on the chosen users";
        editor.mMensaje->setPlainText(QStringLiteral("Réunion"));
        EXPECT_FALSE(editor.BtnAceptar->isEnabled()) << "nobody chosen yet";
        editor.cbBroadcast->setCurrentIndex(0);
        // In Qt setCurrentIndex does not emit activated, which is kept for a choice by the user,
        // so the test emits it to act like one.
        emit editor.cbBroadcast->activated(0);
        EXPECT_EQ(editor.PanelNumReg->text(), "12");
        EXPECT_EQ(editor.PanelNumUsrSelec->text(), "11");
        ASSERT_TRUE(editor.BtnAceptar->isEnabled());
        editor.BtnAceptar->click();
    });
    NuevoMensajeRed(*Station.Engine, Services, true, -1);
    ASSERT_EQ(Station.Host.Boxes().size(), 1u);
    EXPECT_NE(Station.Host.Boxes()[0].find("Message en attente d'envoi"), std::string::npos);
    const auto messages = Station.Rows("BdMensajes");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].at("NumDestinatarios"), "11");
    EXPECT_EQ(messages[0].at("Tipo"), "3");
    EXPECT_EQ(Station.Rows("BdMsgBroad").size(), 7u) << "the offline ones wait";
}

// The recipient lists show each user as the users window does: the state's
// picture (the own row its own), the names bold while online and the option
// says so, the last connection and the address.
TEST_F(LanComposeTest, TheRecipientListsShowTheUsersLikeTheUsersWindow) {
    // Ana is inserted by hand because the address shown in column 5 has to be known.
    Station.Insert("BdMsgUsr", {{"sNombre", "Ana"}, {"sUsuario", "ana"}, {"sPc", "POSTE1"}, {"fOnline", true},
                                {"sHost", "127.0.0.5"}});
    Station.AddUser("Marc", "marc", "POSTE2", false);
    Comun::Options().chbGridsBold = true;
    Fakes().Dialogs.ExpectDialog("FormEditarMensaje", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarMensaje&>(dialog);
        for (QTreeWidget* grid : {editor.DBGrid, editor.DBGridBroad}) {
            ASSERT_EQ(grid->columnCount(), 6);
            std::map<std::string, QTreeWidgetItem*> rows;
            for (int i = 0; i < grid->topLevelItemCount(); ++i)
                rows[grid->topLevelItem(i)->text(1).toStdString()] = grid->topLevelItem(i);
            ASSERT_EQ(rows.size(), 3u);
            // Drawn at the list's own image size, the icon can be compared with the source picture
            // pixel by pixel.
            const auto picture = [](QTreeWidgetItem* item) {
                return item->icon(0).pixmap(lan::UserImages().Width(), lan::UserImages().Height()).toImage();
            };
            // Ana is online and gets picture 0, Marc is offline and gets 1; the own row gets 2
            // although it is online as well.
            const std::pair<const char*, int> expected[] = {{"Ana", 0}, {"Marc", 1}, {"Moi", 2}};
            for (const auto& [name, image] : expected) {
                EXPECT_EQ(rows[name]->text(0), "") << name;
                EXPECT_EQ(picture(rows[name]), lan::UserImages().Image(image).toImage()) << name;
            }
            EXPECT_TRUE(rows["Ana"]->font(1).bold());
            EXPECT_FALSE(rows["Marc"]->font(1).bold());
            EXPECT_EQ(rows["Ana"]->text(5), "127.0.0.5");
        }
        dialog.reject();
    });
    NuevoMensajeRed(*Station.Engine, Services, false, -1);
    // The options outlive this test, so the flag goes back off for those that run after it in the
    // same process.
    Comun::Options().chbGridsBold = false;
}

// A message whose pOrigen is -1 has no user to answer, so only a box appears and no row is added.
// The other one names Ana, and the reply has to keep two numbers: 41, which the message has on her
// station, and the number of its row here.
TEST_F(LanComposeTest, AReplyGoesToTheSenderAndNeverToNobody) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    const int known = Station.Insert("BdMensajes", {{"Tipo", 0}, {"Bandeja", 0}, {"pOrigen", ana},
                                                    {"IdRegOrigen", 41}, {"mMensaje", "On déjeune ?\r\n"}});
    const int unknown = Station.Insert("BdMensajes", {{"Tipo", 0}, {"Bandeja", 0}, {"pOrigen", -1},
                                                      {"IdRegOrigen", 7}, {"mMensaje", "Qui suis-je ?\r\n"}});
    Fakes().Dialogs.Expect("impossible de lui répondre");
    ResponderMensajeRed(*Station.Engine, Services, unknown, true);
    EXPECT_EQ(Station.Rows("BdMensajes").size(), 2u);

    Fakes().Dialogs.ExpectDialog("FormEnviarRespuestaMsg", [](QDialog& dialog) {
        auto& reply = static_cast<TFormEnviarRespuestaMsg&>(dialog);
        EXPECT_EQ(reply.windowTitle().toStdString(), "Réponse à un message de \"Ana\"");
        // The stored text ends in a line break that the window leaves off.
        EXPECT_EQ(reply.mMsgOrigen->toPlainText().toStdString(), "On déjeune ?");
        EXPECT_FALSE(reply.BtnAceptar->isEnabled());
        reply.mMensaje->setPlainText(QStringLiteral("Oui, à midi"));
        reply.BtnAceptar->click();
    });
    ResponderMensajeRed(*Station.Engine, Services, known, true);
    const TRow answer = Station.Rows("BdMensajes").back();
    EXPECT_EQ(answer.at("pDestino"), std::to_string(ana));
    EXPECT_EQ(answer.at("IdRegOrigen"), "41");
    EXPECT_EQ(answer.at("pOrigRespuesta"), std::to_string(known));
    const auto sent = Transport.SentWith("MS");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Line(9), "41");
    EXPECT_EQ(sent[0].Line(11), "Oui, à midi");
}

}  // namespace
}  // namespace vesora::testing
