// Stations over the loopback: two engines of this process on the real UDP
// socket, and a Python station speaking the datagrams as older stations do
// (Windows-1252, lines joined by carriage returns). Every datagram goes to
// 127.255.255.255, the loopback's broadcast address: nothing leaves the
// machine.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QUdpSocket>

#include <functional>
#include <string>

#include "comms/lan_udp_transport.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

// Runs message engines against one another over real UDP sockets, then tries the transport alone
// at its size limit. In each network test all stations bind and broadcast to one freshly drawn
// port, so each hears what the others send. An engine writes what it hears into the tables of its
// own folder, and the tests read those tables. Sockets are served only while Await turns the event
// loop, so what a station learns from another is looked at after a wait. A station's port and
// options are set before it signs on or is switched.
constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// A port nobody listens on now.
int FreePort() {
    QUdpSocket probe;
    // Port 0 lets the system pick a free port. The probe closes as the function returns, which
    // leaves the number to the stations.
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

// Lets the sockets deliver until the condition holds (or 10 s passed).
bool Await(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. The 20 ms bound one round, which lets the condition and the time limit be looked at
    // again even when events keep coming.
    while (!condition()) {
        if (waited.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A Python 3 script run as its own process, its port as first argument.
class TPythonStation {
public:
    TPythonStation(const std::string& script, int port) {
        // With -c, Python puts "-c" itself in sys.argv[0], so the port arrives as sys.argv[1],
        // where the common part reads it.
        process_.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::number(port)});
        // A started process has not yet bound its socket; a test has to wait for the script's own
        // "ready" line before sending.
        EXPECT_TRUE(process_.waitForStarted());
    }
    // Waits for a line of its output.
    std::string ReadLine() {
        // Waiting through Await keeps this process's engine answering meanwhile; a blocking read
        // would stop it, and the script might be waiting for its datagram.
        EXPECT_TRUE(Await([this] { return process_.canReadLine(); })) << process_.readAllStandardError().toStdString();
        return process_.readLine().trimmed().toStdString();
    }
    ~TPythonStation() {
        // A script still in its receive loop, after a failed assertion for instance, would go on
        // holding the port.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
};

// Put in front of a test's script. The literal is raw, so Python itself reads the "\r" escapes.
// SO_REUSEADDR must be set before bind to share the port with the station under test, and
// SO_BROADCAST is needed to send to a broadcast address. The list holds the seven lines of an
// expected ON: its last four are the display name, user, machine and address that the test gives
// its station.
constexpr const char* kPythonCommon = R"(
import socket, sys
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("", port))
def send(lines):
    s.sendto("\r".join(lines).encode("cp1252"), ("127.255.255.255", port))
example = ["01", "", "ON", "Accueil", "accueil", "POSTE-01", "192.168.1.20"]
)";

class LanNetworkTest : public TLanTest {
protected:
    // Drawn once per test, since GoogleTest builds a new fixture object for each.
    int Port = FreePort();
};

TEST_F(LanNetworkTest, TwoStationsMeetAndExchangeAMessage) {
    lan::TUdpTransport first(kLoopbackBroadcast), second(kLoopbackBroadcast);
    TStationUnderTest ana(Folder / "Ana", "ana", "POSTE1", first);
    TStationUnderTest luis(Folder / "Luis", "luis", "POSTE7", second);
    for (TStationUnderTest* station : {&ana, &luis}) station->Host.Options.Port = Port;
    ana.Host.Options.DisplayName = "Ana";
    luis.Host.Options.DisplayName = "Luis";

    ana.Engine->SignOnNetworkMessages();
    luis.Engine->SignOnNetworkMessages();
    // A row marked offline counts as not known, so the later wait for Luis to go ends whether his
    // row is kept or removed.
    auto knows = [](TStationUnderTest& station, const std::string& user) {
        for (const TRow& row : station.Rows("BdMsgUsr"))
            if (row.at("sUsuario") == user && row.at("fOnline") == "True") return true;
        return false;
    };
    ASSERT_TRUE(Await([&] { return knows(ana, "luis") && knows(luis, "ana"); }));
    // The start-up timer's tick: from now on an ON sends what waits.
    for (TStationUnderTest* station : {&ana, &luis}) station->Engine->TimerMsgTimer();

    // An individual message: stored there, acknowledged, moved to "sent" here.
    ana.Users->Refresh();
    // Locate moves the table's cursor to Luis, and the next line reads IdRegistro from that row.
    // Refresh comes first because his row was added after the station was set up.
    ana.Users->Locate("sUsuario", Variant("luis"), {});
    const int id = ana.Compose(ana.Users->FieldByName("IdRegistro")->AsInteger(), "Réunion à 10 h");
    ana.Engine->SendNewMessage(id, false, {});
    ASSERT_TRUE(Await([&] { return ana.Message(id).at("Bandeja") == "1"; }));
    EXPECT_EQ(ana.Message(id).at("fRecibido"), "True");
    const auto received = luis.Rows("BdMensajes");
    ASSERT_EQ(received.size(), 1u);
    // The text was composed without a line end and arrives with one; its accents have survived the
    // trip over the wire.
    EXPECT_EQ(received[0].at("mMensaje"), "Réunion à 10 h\r\n");
    EXPECT_EQ(luis.Host.Shown.size(), 1u);

    // Luis goes away: a collective message to everybody waits for him.
    luis.Host.Options.Active = false;
    // Switch gets the same argument here and at his return; what differs is Options.Active, which
    // is set beforehand.
    luis.Engine->Switch(true);
    ASSERT_TRUE(Await([&] { return !knows(ana, "luis"); }));
    ana.Users->Refresh();
    std::vector<int> everybody;
    for (ana.Users->First(); !ana.Users->Eof(); ana.Users->Next())
        everybody.push_back(ana.Users->FieldByName("IdRegistro")->AsInteger());
    // The -1 stands where a single recipient's IdRegistro would be, and the final 1 is the Tipo
    // that Luis's copy shows at the end.
    const int todos = ana.Compose(-1, "Pour tous", 1);
    ana.Engine->SendNewMessage(todos, false, everybody);
    EXPECT_EQ(ana.Rows("BdMsgBroad").size(), 1u);
    EXPECT_EQ(ana.Message(todos).at("Bandeja"), "2");

    luis.Host.Options.Active = true;
    luis.Engine->Switch(true);
    // Nothing more is called on Ana's side: Luis's return alone sets off the delivery, and the
    // waiting row in BdMsgBroad goes with it.
    ASSERT_TRUE(Await([&] { return ana.Message(todos).at("Bandeja") == "1"; }));
    EXPECT_TRUE(ana.Rows("BdMsgBroad").empty());
    ASSERT_TRUE(Await([&] { return luis.Rows("BdMensajes").size() == 2; }));
    EXPECT_EQ(luis.Rows("BdMensajes")[1].at("Tipo"), "1");
}

TEST_F(LanNetworkTest, ACollectiveMessageComposedWhileDeactivatedLeavesOnReactivation) {
    lan::TUdpTransport first(kLoopbackBroadcast), second(kLoopbackBroadcast);
    TStationUnderTest ana(Folder / "Ana", "ana", "POSTE1", first);
    TStationUnderTest luis(Folder / "Luis", "luis", "POSTE7", second);
    for (TStationUnderTest* station : {&ana, &luis}) station->Host.Options.Port = Port;
    luis.Engine->SignOnNetworkMessages();
    ana.Host.Options.Active = false;
    ana.Engine->Switch(true);
    // Deactivated, Ana still learns who is there, without a row of her own.
    ASSERT_TRUE(Await([&] { return ana.Rows("BdMsgUsr").size() == 1; }));
    ana.Engine->TimerMsgTimer();

    ana.Users->Refresh();
    std::vector<int> everybody;
    for (ana.Users->First(); !ana.Users->Eof(); ana.Users->Next())
        everybody.push_back(ana.Users->FieldByName("IdRegistro")->AsInteger());
    const int todos = ana.Compose(-1, "Pour tous", 1);
    ana.Engine->SendNewMessage(todos, false, everybody);
    ASSERT_EQ(ana.Rows("BdMsgBroad").size(), 1u) << "a row for every other user";
    EXPECT_EQ(luis.Rows("BdMensajes").size(), 0u);
    EXPECT_EQ(ana.Host.Boxes().size(), 1u) << "the pending warning";

    ana.Host.Options.Active = true;
    // Here the sender's own activation releases the message, while Luis has been there all along.
    ana.Engine->Switch(true);
    ASSERT_TRUE(Await([&] { return ana.Message(todos).at("Bandeja") == "1"; }));
    ASSERT_TRUE(Await([&] { return luis.Rows("BdMensajes").size() == 1; }));
}

TEST_F(LanNetworkTest, AnOlderStationReadsAndIsRead) {
    // The script hears its own broadcasts too, so it counts an ON only from accueil. Each LU is
    // answered with an ON, and the loop ends after one ON and one MS. Line ends are first reduced
    // to "\r", so that "\r\n" does not yield an extra empty line.
    TPythonStation older(std::string(kPythonCommon) + R"(
print("ready", flush=True)
seen = set()
while len(seen) < 2:
    data, _ = s.recvfrom(70000)
    lines = data.decode("cp1252").replace("\r\n", "\r").replace("\n", "\r").split("\r")
    if lines[2] == "LU":
        send(["01", "", "ON", "Hélène", "hélène", "PC-ÉTÉ", "10.0.0.3"])
    if lines[2] == "ON" and lines[4] == "accueil" and "ON" not in seen:
        seen.add("ON")
        print("on-bytes-equal" if data == "\r".join(example).encode("cp1252") else "on-bytes-differ " + data.hex(), flush=True)
    if lines[2] == "MS" and "MS" not in seen:
        seen.add("MS")
        print("ms " + "|".join(lines[3:]), flush=True)
)",
                         Port);
    // UDP does not repeat a lost datagram: an ON sent before the script has bound its socket would
    // never be seen.
    ASSERT_EQ(older.ReadLine(), "ready");

    lan::TUdpTransport transport(kLoopbackBroadcast);
    TStationUnderTest station(Folder / "Accueil", "accueil", "POSTE-01", transport);
    station.Host.Options.Port = Port;
    station.Host.Options.DisplayName = "Accueil";
    // Fixed before signing on, because the address is the last line of the ON that the script
    // compares byte for byte.
    station.Engine->DireccionLocal = "192.168.1.20";
    station.Engine->SignOnNetworkMessages();
    EXPECT_EQ(older.ReadLine(), "on-bytes-equal");

    auto known = [&](const std::string& name) {
        for (const TRow& row : station.Rows("BdMsgUsr"))
            if (row.at("sNombre") == name) return true;
        return false;
    };
    ASSERT_TRUE(Await([&] { return known("Hélène"); }));
    station.Users->Refresh();
    ASSERT_TRUE(station.Users->Locate("sUsuario", Variant("hélène"), {}));
    EXPECT_EQ(station.Users->FieldByName("sPc")->AsString(), "PC-ÉTÉ");
    const int id = station.Compose(station.Users->FieldByName("IdRegistro")->AsInteger(), "Déjà là ?\r\nÀ bientôt");
    station.Engine->SendNewMessage(id, false, {});
    // These are the datagram's lines from the fourth on: the recipient's user and machine joined
    // behind "#", the sender's user and machine, the message's id, three more fields, then the
    // text. Its two lines stay two lines, with no empty one after them.
    EXPECT_EQ(older.ReadLine(), "ms #hélènePC-ÉTÉ|accueil|POSTE-01|" + std::to_string(id) + "|0||1|Déjà là ?|À bientôt");
}

TEST(LanUdpTransport, RefusesADatagramLongerThanUdpCarries) {
    lan::TUdpTransport transport(kLoopbackBroadcast);
    transport.Open(FreePort());
    // The limit is inclusive: kMaxDatagramBytes bytes go out, one more throws. After Close even
    // two bytes are refused.
    EXPECT_NO_THROW(transport.Broadcast(std::string(lan::kMaxDatagramBytes, 'a')));
    EXPECT_THROW(transport.Broadcast(std::string(lan::kMaxDatagramBytes + 1, 'a')), Exception);
    transport.Close();
    EXPECT_THROW(transport.Broadcast("01"), Exception);
}

}  // namespace
}  // namespace vesora::testing
