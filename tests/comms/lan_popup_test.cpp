// The pop-up of a received message as the user meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>

#include "comms/lan_popup.h"
#include "controls/odometer.h"
#include "foundation/options/comun.h"
#include "platform/os/formatting.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Opens the received-message window over a station's tables and drives it with a fake clock. The
// fixture stores a question and the answer to it, and Popup() shows the answer; the window reads
// both through the data set maker it is given. What the user or the countdown causes reaches this
// host, which only records it, while sizes go to the global option record. That record is
// therefore reset before and after each test. The countdown is read from the host, so it has to be
// set before the window is opened.
class TRecordingPopupHost : public TPopupHost {
public:
    int CountdownSeconds() override { return Countdown; }
    bool FoldersWindowVisible() override { return FoldersVisible; }
    void CountUnreadMessage() override { ++Unread; }
    void Reply(int messageId) override { Replies.push_back(messageId); }
    int Countdown = 0;
    bool FoldersVisible = false;
    int Unread = 0;
    std::vector<int> Replies;
};

class LanPopupTest : public TLanTest {
protected:
    LanPopupTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Comun::Options() = TOptionRecord{};
        const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
        Original = Station.Insert("BdMensajes", {{"Tipo", 2}, {"Bandeja", 1}, {"mMensaje", "On déjeune ?\r\n"}});
        // The rows go in as Ana, question, answer, because pOrigen and pOrigRespuesta take the ids
        // returned by the earlier inserts. A date counts in days, so the added 0.5 makes it noon.
        Received = Station.Insert("BdMensajes", {{"Tipo", 1},
                                                 {"Bandeja", 0},
                                                 {"pOrigen", ana},
                                                 {"fUrgente", true},
                                                 {"pOrigRespuesta", Original},
                                                 {"Fecha", Variant(double(EncodeDate(2026, 12, 15) + 0.5))},
                                                 {"mMensaje", "Oui, à midi.\r\nÀ tout à l'heure\r\n"}});
    }
    ~LanPopupTest() override { Comun::Options() = TOptionRecord{}; }
    std::unique_ptr<TFormMsgRecibido> Popup() {
        // The window gets the fixture's Host and a function that captures the fixture, so it must
        // be destroyed first; a local variable in the test body sees to that.
        auto popup = MakeForm<TFormMsgRecibido>(
            Received, [this](const std::string& t) { return Station.MakeDataSet(t); }, Host);
        popup->show();
        return popup;
    }

    // Declared before Station, whose constructor receives it: members are built in this order and
    // destroyed in reverse.
    TRecordingTransport Transport;
    TStationUnderTest Station;
    TRecordingPopupHost Host;
    int Original = 0;
    int Received = 0;
};

TEST_F(LanPopupTest, ShowsTheMessageAndTheOneItAnswers) {
    auto popup = Popup();
    EXPECT_EQ(popup->windowTitle().toStdString(), "Message de \"Ana\"");
    EXPECT_EQ(popup->LblInfo->text().toStdString(),
              " Message collectif de \"Ana\" (" + DateTimeToStr(EncodeDate(2026, 12, 15) + 0.5) + ")");
    EXPECT_TRUE(popup->ImgUrgente->isVisible());
    // The stored "\r\n" between the lines reads back as "\n", and the line end closing the text is
    // not shown as an empty line.
    EXPECT_EQ(popup->mMsgRecibido->toPlainText().toStdString(), "Oui, à midi.\nÀ tout à l'heure");
    EXPECT_TRUE(popup->PanelMsgOriginal->isVisible());
    EXPECT_EQ(popup->mMsgOriginal->toPlainText().toStdString(), "On déjeune ?");
    EXPECT_FALSE(popup->Odometro->isVisible()) << "no countdown by default";
}

TEST_F(LanPopupTest, EnterDoesNothingDuringTheFirstSecond) {
    auto popup = Popup();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The clock has not moved since the window opened, so the key falls within the first second.
    // It must neither close the window nor send a reply.
    QApplication::sendEvent(popup.get(), &enter);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(Host.Replies.empty());
    Fakes().Clock.Advance(1000);
    ASSERT_TRUE(popup->BtnAceptar->isEnabled());
    popup->BtnAceptar->click();
    EXPECT_FALSE(popup->isVisible());
    // The id handed over is that of the message shown, not of the one it answers.
    EXPECT_EQ(Host.Replies, std::vector<int>{Received});
    EXPECT_EQ(Host.Unread, 0) << "a message closed by the user is not counted";
}

TEST_F(LanPopupTest, TheCountdownClosesItAndCountsItUnreadOnlyWhileTheFoldersAreHidden) {
    for (bool foldersVisible : {false, true}) {
        Host.Countdown = 5;
        Host.FoldersVisible = foldersVisible;
        // The host serves both rounds, so the count starts afresh; each round's window is
        // destroyed at the end of the loop body.
        Host.Unread = 0;
        auto popup = Popup();
        ASSERT_TRUE(popup->Odometro->isVisible());
        EXPECT_EQ(popup->Odometro->Value(), 5u);
        // From 5, four seconds leave 1 and the window stays; the fifth second closes it.
        Fakes().Clock.Advance(4000);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->Odometro->Value(), 1u);
        Fakes().Clock.Advance(1000);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(Host.Unread, foldersVisible ? 0 : 1);
    }
}

// The pop-up opens at 400 x 350 until its size and the height of the
// answered message's panel are stored; then, with the options on, at those.
TEST_F(LanPopupTest, ItsSizeAndTheAnsweredPanelsHeightComeBack) {
    auto popup = Popup();
    EXPECT_EQ(popup->size(), QSize(400, 350));
    EXPECT_FALSE(popup->ImgTipo->pixmap().isNull());
    EXPECT_FALSE(popup->ImgUrgente->pixmap().isNull());

    TOptionRecord& options = Comun::Options();
    options.chbPosicionVentanas = true;
    options.chbParamVentanas = true;
    popup->resize(520, 460);
    popup->Splitter->setSizes({60, 300});
    // The splitter fits the requested 60 and 300 to the room it has, so the height really given is
    // read back and compared later.
    const int quote = popup->PanelMsgOriginal->height();
    popup->close();
    EXPECT_EQ(options.ReceivedMessageSaved.Get(), 255);
    EXPECT_EQ(options.ReceivedMessageQuoteHeight.Get(), quote);
    popup.reset();

    // A new window on the same message: what it gets back can only come from the option record.
    popup = Popup();
    EXPECT_EQ(popup->size(), QSize(520, 460));
    EXPECT_EQ(popup->PanelMsgOriginal->height(), quote);
    popup->close();
    popup.reset();

    // Switched off after the close, so the stored values are still there and the default size
    // shows that they are ignored.
    options.chbPosicionVentanas = false;
    options.chbParamVentanas = false;
    popup = Popup();
    EXPECT_EQ(popup->size(), QSize(400, 350)) << "the stored size stays unused with the option off";
}

}  // namespace
}  // namespace vesora::testing
