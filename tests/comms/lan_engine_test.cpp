// The messaging engine on a recording transport: what each datagram does to
// the tables and what the station answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using lan::TDatagram;

std::string Wire(const std::vector<std::string>& lines) { return TDatagram{lines}.Wire(); }

std::vector<std::string> Announce(const char* command, const std::string& name, const std::string& user,
                                  const std::string& computer) {
    return {"01", "", command, name, user, computer, "10.0.0.7"};
}

std::vector<std::string> Ms(const std::string& destination, const std::string& user, const std::string& computer,
                            int id, const std::string& text) {
    return {"01", "", "MS", destination, user, computer, std::to_string(id), "0", "", "1", text};
}

// Each test plays the network around luis on POSTE7: Receive hands the engine a datagram as if it
// had just been read, and the effects are looked up in the tables, in Transport.Sent and in what
// Station.Host recorded. Handling is finished when Receive returns, so checks can follow at once.
// Transport is declared before Station because Station is constructed with it.
class LanEngineTest : public TLanTest {
protected:
    LanEngineTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Station.Engine->SignOnNetworkMessages();
        // Sign-on sends two datagrams and starts the timer; clearing these traces lets a test
        // check for exact counts and an empty log.
        Transport.Sent.clear();
        Station.Host.Log.clear();
        Station.Host.Timer = false;
    }

    void Receive(const std::vector<std::string>& lines) { Station.Engine->UDPServerUDPRead(Wire(lines)); }
    std::vector<TRow> Messages() const { return Station.Rows("BdMensajes"); }
    std::vector<TRow> Users() const { return Station.Rows("BdMsgUsr"); }

    TRecordingTransport Transport;
    TStationUnderTest Station;
};

// The fixture's station has already signed on, so a second one is set up in its own folder with
// its own transport.
TEST_F(LanEngineTest, SignOnAsksForTheListAndAnnouncesItself) {
    TRecordingTransport transport;
    TStationUnderTest fresh(Folder / "Autre", "ana", "POSTE1", transport);
    // Marked online as if left over from an earlier run; sign-on has to clear that.
    fresh.AddUser("Ancien", "marc", "POSTE2", true);
    fresh.Engine->SignOnNetworkMessages();
    ASSERT_EQ(transport.Sent.size(), 2u);
    EXPECT_EQ(transport.Sent[0].Lines, (std::vector<std::string>{"01", "", "LU", "Moi", "ana", "POSTE1"}));
    EXPECT_EQ(transport.Sent[1].Lines,
              (std::vector<std::string>{"01", "", "ON", "Moi", "ana", "POSTE1", "192.168.1.20"}));
    EXPECT_EQ(transport.Port, 8090);
    EXPECT_TRUE(fresh.Host.Timer);
    EXPECT_TRUE(fresh.Engine->Initialised());
    const auto users = fresh.Rows("BdMsgUsr");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].at("fOnline"), "False") << "everybody is offline until announced";
    EXPECT_EQ(users[1].at("sUsuario"), "ana");
    EXPECT_EQ(users[1].at("fOnline"), "True");
    EXPECT_EQ(users[1].at("sHost"), "192.168.1.20");
}

// Every case runs against the same tables: the own row, Ana online and one pending message to her.
// A dropped datagram must leave them all as they were, send no answer and write nothing to the
// host's log.
TEST_F(LanEngineTest, DatagramsThatChangeNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"another version", {"02", "", "ON", "Ana", "ana", "POSTE1", "10.0.0.1"}},
        {"an empty first line", {"", "", "ON", "Ana", "ana", "POSTE1", "10.0.0.1"}},
        {"no line at all", {}},
        {"an unknown command", {"01", "", "XX", "Ana", "ana", "POSTE1"}},
        {"its own LU", {"01", "", "LU", "Moi", "LUIS", "poste7"}},
        {"its own ON", {"01", "", "ON", "Moi", "luis", "POSTE7", "10.0.0.9"}},
        {"a CN of an unknown user", {"01", "", "CN", "Zoé", "zoe", "POSTE9"}},
        {"an OF of an unknown user", {"01", "", "OF", "Zoé", "zoe", "POSTE9", "10.0.0.1"}},
        {"an OK for another station", {"01", "", "OK", "anaPOSTE1", "1"}},
        {"an OK with no number", {"01", "", "OK", "luisPOSTE7", "x"}},
        {"an MS without its lines", {"01", "", "MS", "#luisPOSTE7", "ana", "POSTE1", "zz"}},
        // Missing lines drop the datagram; they are never read as empty.
        {"an ON of three lines", {"01", "", "ON"}},
        {"an ON without its address", {"01", "", "ON", "Zoé", "zoe", "POSTE9"}},
        {"an LU without its computer", {"01", "", "LU", "Zoé", "zoe"}},
        {"an MS without its recipient count", {"01", "", "MS", "#luisPOSTE7", "ana", "POSTE1", "5", "0", ""}},
        // Every line present, but the station or the user named by nothing.
        {"an ON without a name", {"01", "", "ON", "", "zoe", "POSTE9", "10.0.0.1"}},
        {"an ON without a user", {"01", "", "ON", "Zoé", "", "POSTE9", "10.0.0.1"}},
        {"an ON without a computer", {"01", "", "ON", "Zoé", "zoe", "", "10.0.0.1"}},
        {"an ON of nobody", {"01", "", "ON", "", "", "", ""}},
        {"an ON without a name for a known user", {"01", "", "ON", "", "ana", "POSTE1", "10.0.0.1"}},
        {"an OF without a name for a known user", {"01", "", "OF", "", "ana", "POSTE1", "10.0.0.1"}},
        {"a CN to no name", {"01", "", "CN", "", "ana", "POSTE1"}},
        {"an LU without a user", {"01", "", "LU", "Zoé", "", "POSTE9"}},
        {"an MS from no computer", {"01", "", "MS", "#luisPOSTE7", "ana", "", "6", "0", "", "1", "Salut"}},
    };
    const int pending = Station.Compose(Station.AddUser("Ana", "ana", "POSTE1", true), "Bonjour");
    Transport.Sent.clear();
    const auto usersBefore = Users();
    for (const Case& c : cases) {
        Receive(c.lines);
        EXPECT_TRUE(Transport.Sent.empty()) << c.what;
        EXPECT_EQ(Users(), usersBefore) << c.what;
        EXPECT_EQ(Messages().size(), 1u) << c.what;
        EXPECT_EQ(Station.Message(pending).at("Bandeja"), "2") << c.what;
    }
    EXPECT_TRUE(Station.Host.Log.empty());
}

TEST_F(LanEngineTest, AnnouncementsKeepTheUsersTable) {
    Receive({"01", "", "LU", "Ana", "ana", "POSTE1"});
    ASSERT_EQ(Transport.SentWith("ON").size(), 1u) << "an LU is answered with ON";

    Receive(Announce("ON", "Ana", "ana", "POSTE1"));
    Receive(Announce("ON", "Ana", "ANA", "poste1"));
    auto users = Users();
    ASSERT_EQ(users.size(), 2u) << "one row per user and computer, without case";
    EXPECT_EQ(users[1].at("sNombre"), "Ana");
    EXPECT_EQ(users[1].at("sHost"), "10.0.0.7");

    Receive({"01", "", "CN", "Anne", "ana", "POSTE1"});
    EXPECT_EQ(Users()[1].at("sNombre"), "Anne");
    Receive(Announce("OF", "Anne", "ana", "POSTE1"));
    EXPECT_EQ(Users()[1].at("fOnline"), "False");
    Receive({"01", "", "CN", "Annie", "ana", "POSTE1"});
    EXPECT_EQ(Users()[1].at("fOnline"), "True") << "a name change is a sign of life";
    EXPECT_EQ(Users()[1].at("sNombre"), "Annie");
}

// The second copy has the same sender and number 5, so it is neither stored, acknowledged nor
// shown again. The destination is matched without case, unlike the entries of a collective list.
TEST_F(LanEngineTest, IndividualMessageIsStoredOnceAndAcknowledgedOnce) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    for (int i = 0; i < 2; ++i) Receive(Ms("#LUISposte7", "ana", "POSTE1", 5, "Bonjour"));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].at("Tipo"), "0");
    EXPECT_EQ(messages[0].at("Bandeja"), "0");
    EXPECT_EQ(messages[0].at("pOrigen"), std::to_string(ana));
    EXPECT_EQ(messages[0].at("IdRegOrigen"), "5");
    EXPECT_EQ(messages[0].at("mMensaje"), "Bonjour\r\n");
    const auto acks = Transport.SentWith("OK");
    ASSERT_EQ(acks.size(), 1u);
    // The acknowledgement is addressed to user and computer run together, without #, and returns
    // the sender's number 5 so that the sender can find its own row.
    EXPECT_EQ(acks[0].Lines, (std::vector<std::string>{"01", "", "OK", "anaPOSTE1", "5"}));
    EXPECT_EQ(Station.Host.Shown, (std::vector<int>{std::stoi(messages[0].at("IdRegistro"))}));

    Receive(Ms("#marcPOSTE2", "ana", "POSTE1", 6, "Pas pour toi"));
    EXPECT_EQ(Messages().size(), 1u);
}

// Neither sender has a user row, so both messages come with number 5 and no known origin. Those
// two values alone would make Marc's first message look like a repeat of Ana's; only his second
// copy is one.
TEST_F(LanEngineTest, MessagesFromSendersWithoutARowAreNotTakenForRepetitions) {
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 5, "De Ana"));
    Receive(Ms("#luisPOSTE7", "marc", "POSTE2", 5, "De Marc"));
    Receive(Ms("#luisPOSTE7", "marc", "POSTE2", 5, "De Marc"));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].at("pOrigen"), "-1");
    EXPECT_EQ(messages[1].at("mMensaje"), "De Marc\r\n");
    EXPECT_EQ(Transport.SentWith("OK").size(), 2u);
}

// The list has to be cut into entries before comparing: NA on POSTE1 gives NAPOSTE1, which is
// found inside ANAPOSTE1 but is no entry. Case counts as well, so luis is not reached by an entry
// for LUIS.
TEST_F(LanEngineTest, ACollectiveListReachesOnlyWholeEntries) {
    struct Case {
        const char* user;
        const char* computer;
        bool stores;
    } cases[] = {{"LUIS", "POSTE7", true}, {"NA", "POSTE1", false}, {"luis", "POSTE7", false}, {"ANA", "POSTE1", true}};
    int i = 0;
    for (const Case& c : cases) {
        TRecordingTransport transport;
        TStationUnderTest station(Folder / ("S" + std::to_string(i++)), c.user, c.computer, transport);
        station.Engine->SignOnNetworkMessages();
        station.Engine->UDPServerUDPRead(Wire(Ms("*ANAPOSTE1;LUISPOSTE7;", "marc", "POSTE2", 9, "Tous")));
        const auto messages = station.Rows("BdMensajes");
        ASSERT_EQ(messages.size(), c.stores ? 1u : 0u) << c.user << c.computer;
        if (c.stores) {
            EXPECT_EQ(messages[0].at("Tipo"), "1");
        }
        EXPECT_TRUE(transport.SentWith("OK").empty()) << "collective messages are not acknowledged";
    }
}

TEST_F(LanEngineTest, AnAcknowledgementCompletesOnlyAPendingIndividualMessage) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    const int pending = Station.Compose(ana, "Bonjour");
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 5, "Reçu"));
    const int received = std::stoi(Messages()[1].at("IdRegistro"));
    // Sent and received messages share one table, so an OK may carry the number of either kind.
    // Only the row still in Bandeja 2 may move to 1.
    for (int id : {received, pending}) Receive({"01", "", "OK", "LUISposte7", std::to_string(id)});
    EXPECT_EQ(Station.Message(received).at("Bandeja"), "0") << "a received message stays received";
    EXPECT_EQ(Station.Message(pending).at("Bandeja"), "1");
    EXPECT_EQ(Station.Message(pending).at("fRecibido"), "True");
}

// Each announcement from Ana sets off a send, and without an OK the count goes 1, 2, 3 while the
// message stays in Bandeja 2. The fourth ON sends nothing more: the message moves to Bandeja 1
// with fRecibido False, and the user is told.
TEST_F(LanEngineTest, AnOfflineRecipientKeepsItsMessageUntilSendsRunOut) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", false);
    const int id = Station.Compose(ana, "Bonjour");
    Station.Engine->SendNewMessage(id, false, {});
    EXPECT_EQ(Station.Message(id).at("NumEnvios"), "");
    EXPECT_EQ(Station.Message(id).at("Bandeja"), "2");
    EXPECT_EQ(Station.Host.Boxes(), (std::vector<std::string>{std::string("box ") + lan::kPendingTitle + ": " +
                                                              lan::kPendingText}));
    Station.Host.Log.clear();
    for (int i = 1; i <= 3; ++i) {
        Receive(Announce("ON", "Ana", "ana", "POSTE1"));
        EXPECT_EQ(Station.Message(id).at("NumEnvios"), std::to_string(i));
        EXPECT_EQ(Station.Message(id).at("Bandeja"), "2");
    }
    const auto sent = Transport.SentWith("MS");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Lines, (std::vector<std::string>{"01", "", "MS", "#anaPOSTE1", "luis", "POSTE7",
                                                       std::to_string(id), "0", "", "1", "Bonjour"}));
    EXPECT_TRUE(Station.Host.Boxes().empty());
    Receive(Announce("ON", "Ana", "ana", "POSTE1"));
    EXPECT_EQ(Transport.SentWith("MS").size(), 3u);
    EXPECT_EQ(Station.Message(id).at("Bandeja"), "1");
    EXPECT_EQ(Station.Message(id).at("fRecibido"), "False");
    EXPECT_EQ(Station.Host.Boxes(), (std::vector<std::string>{std::string("box : ") + lan::kGivenUpText}));
}

// With 3 sends already counted, the timer gives each message up and moves it out of Bandeja 2. The
// rows change while they are being walked, so a walk that lost its place would leave some at 2;
// five moved rows and five boxes show that none was passed over.
TEST_F(LanEngineTest, EveryPendingMessageOfAWalkIsSent) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(Station.Compose(ana, "Message " + std::to_string(i)));
        auto table = Station.MakeTable("BdMensajes");
        table->Open();
        table->Locate("IdRegistro", Variant(ids.back()), {});
        table->Edit();
        table->FieldByName("NumEnvios")->SetAsInteger(3);
        table->Post();
        table->Close();
    }
    Station.Engine->TimerMsgTimer();
    for (int id : ids) EXPECT_EQ(Station.Message(id).at("Bandeja"), "1") << id;
    EXPECT_EQ(Station.Host.Boxes().size(), 5u);
}

// Setting fOnline during the walk must not make it skip a user. The own row is online after
// sign-on and has to end offline too.
TEST_F(LanEngineTest, EveryOnlineUserIsSignedOff) {
    for (int i = 0; i < 5; ++i)
        Station.AddUser("U" + std::to_string(i), "u" + std::to_string(i), "PC", true);
    Station.Engine->DesconectarUsuarios();
    for (const TRow& user : Users()) EXPECT_EQ(user.at("fOnline"), "False") << user.at("sUsuario");
}

TEST_F(LanEngineTest, ChosenRecipientsGoByHundreds) {
    std::vector<int> chosen;
    for (int i = 0; i < 250; ++i)
        chosen.push_back(Station.AddUser("U" + std::to_string(i), "u" + std::to_string(i), "PC", true));
    const int id = Station.Compose(-1, "À tous", 250);
    Station.Engine->SendNewMessage(id, true, chosen);
    const auto sent = Transport.SentWith("MS");
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::size_t> counts;
    for (const auto& d : sent) counts.push_back(lan::DestinationEntries(d.Line(4)).size());
    EXPECT_EQ(counts, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(sent[2].Line(10), "250");
    EXPECT_TRUE(Station.Rows("BdMsgBroad").empty());
    EXPECT_EQ(Station.Message(id).at("Bandeja"), "1");
}

// An entry here takes 271 or 272 bytes: 29 for the fixed part of the user, one or two digits, 240
// for the computer and a semicolon. A hundred make about 27000 bytes, and with 64000 of text they
// exceed the 65507 that a UDP datagram can carry over IPv4, so a group of a hundred has to be
// divided further.
TEST_F(LanEngineTest, ALongTextToLongNamesStaysWithinOneDatagramEach) {
    std::vector<int> chosen;
    const std::string longComputer(240, 'P');
    for (int i = 0; i < 100; ++i)
        chosen.push_back(Station.AddUser("U", "utilisateur" + std::to_string(i) + std::string(18, 'x'),
                                         longComputer, true));
    const int id = Station.Compose(-1, std::string(64000, 'e'), 100);
    Station.Engine->SendNewMessage(id, true, chosen);
    ASSERT_GE(Transport.Sizes.size(), 2u);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < Transport.Sent.size(); ++i) {
        EXPECT_LE(Transport.Sizes[i], lan::kMaxDatagramBytes);
        entries += lan::DestinationEntries(Transport.Sent[i].Line(4)).size();
    }
    EXPECT_EQ(entries, 100u);
    EXPECT_TRUE(Station.Rows("BdMsgBroad").empty());
}

TEST_F(LanEngineTest, AFailedCollectiveSendKeepsItsRecipients) {
    const int ana = Station.AddUser("Ana", "ana", "POSTE1", true);
    const int marc = Station.AddUser("Marc", "marc", "POSTE2", false);
    const int own = Station.Engine->OwnUserId();
    const int id = Station.Compose(-1, "Réunion", 3);
    // Only the next send fails; the later ones, set off by the arrivals, go through.
    Transport.FailSends = 1;
    EXPECT_FALSE(Station.Engine->EnviarMensajeColectivo(id, {ana, marc, own}));
    auto rows = Station.Rows("BdMsgBroad");
    ASSERT_EQ(rows.size(), 2u) << "everybody but oneself waits";
    EXPECT_EQ(Station.Message(id).at("NumEnvios"), "1");
    EXPECT_EQ(Station.Message(id).at("Bandeja"), "2");

    // An arrival sends only to the user who arrived: Ana's row goes and Marc's stays. Once his
    // goes too, nobody is waiting and the message moves to Bandeja 1.
    Receive(Announce("ON", "Ana", "ana", "POSTE1"));
    rows = Station.Rows("BdMsgBroad");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("pUsuario"), std::to_string(marc));
    EXPECT_EQ(Transport.SentWith("MS").back().Line(4), "*anaPOSTE1;");
    Receive(Announce("ON", "Marc", "marc", "POSTE2"));
    EXPECT_TRUE(Station.Rows("BdMsgBroad").empty());
    EXPECT_EQ(Station.Message(id).at("Bandeja"), "1");
}

// The hook runs while the access code is being asked for, so the second message arrives inside the
// handling of the first. It must be stored immediately, but its own prompt has to wait, which
// gives two prompts in turn and not one inside the other.
TEST_F(LanEngineTest, AnAccessCodeAskedOnArrivalLetsTheNextDatagramInAfterwards) {
    Station.Host.Options.PasswordToView = true;
    Station.AddUser("Ana", "ana", "POSTE1", true);
    int depthSeen = 0;
    Station.Host.DuringAccessCode = [&] {
        // Only the first prompt brings in a datagram; otherwise the second would start another
        // round.
        if (depthSeen++ == 0) Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 2, "Deuxième"));
        EXPECT_EQ(Messages().size(), 2u) << "the datagram that came meanwhile is stored at once";
    };
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 1, "Premier"));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].at("mMensaje"), "Premier\r\n");
    EXPECT_EQ(messages[1].at("mMensaje"), "Deuxième\r\n");
    EXPECT_EQ(Transport.SentWith("OK").size(), 2u);
    EXPECT_EQ(Station.Host.Shown.size(), 2u);
    EXPECT_EQ(depthSeen, 2) << "the second prompt comes after the first one closed";
}

// Unread goes to 1 for Un, stays there for Deux because the folders are open, and goes to 2 for
// Trois, which would be shown at once but for the refused access code.
TEST_F(LanEngineTest, AnArrivalNotShownCountsAsUnreadUnlessTheFoldersAreOpen) {
    Station.Host.Options.ShowAtOnce = false;
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 1, "Un"));
    Station.Host.FoldersVisible = true;
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 2, "Deux"));
    EXPECT_EQ(Station.Host.Unread, 1);
    Station.Host.Options.ShowAtOnce = true;
    Station.Host.GiveAccessCode = false;
    Station.Host.Options.PasswordToView = true;
    Station.Host.FoldersVisible = false;
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 3, "Trois"));
    EXPECT_EQ(Station.Host.Unread, 2) << "a refused access code leaves the message unread";
    EXPECT_TRUE(Station.Host.Shown.empty());
}

// The option is turned off before Switch is called, and the station then takes its leave with one
// OF. After that, neither Ana's LU nor her message gets an answer, and the message is not stored.
TEST_F(LanEngineTest, DeactivatedStationsIgnoreMessagesAndListRequests) {
    Station.Host.Options.Active = false;
    Station.Engine->Switch(true);
    EXPECT_EQ(Transport.SentWith("OF").size(), 1u);
    Transport.Sent.clear();
    Receive({"01", "", "LU", "Ana", "ana", "POSTE1"});
    Receive(Ms("#luisPOSTE7", "ana", "POSTE1", 1, "Un"));
    EXPECT_TRUE(Transport.Sent.empty());
    EXPECT_TRUE(Messages().empty());
}

// The transport cannot open, so the log is checked by position: first the error with the
// transport's own reason, then the switch going off. The engine itself clears the Active option,
// and it must not count as initialised.
TEST_F(LanEngineTest, AFailedSignOnSwitchesMessagingOff) {
    TRecordingTransport transport;
    transport.FailOpen = true;
    TStationUnderTest station(Folder / "Autre", "ana", "POSTE1", transport);
    station.Engine->SignOnNetworkMessages();
    ASSERT_FALSE(station.Host.Log.empty());
    EXPECT_EQ(station.Host.Log[0], std::string("error ") + lan::kSignOnFailedText + " / Address in use");
    EXPECT_FALSE(station.Host.Options.Active);
    EXPECT_EQ(station.Host.Log[1], "switch off");
    EXPECT_FALSE(station.Engine->Initialised());
}

}  // namespace
}  // namespace vesora::testing
