// The phone driver: its reply rules on their own, then whole conversations
// with a scripted modem on a pseudo-terminal.
#include "comms/gsm_sms_driver.h"

#include <gtest/gtest.h>

#include "comms/sms_errors.h"
#include "platform/os/exceptions.h"
#include "scripted_modem.h"

namespace vesora::comms {
namespace {

// A reply is complete once a final result stands on its own line. OK counts even before its line
// end has come, but "+CMS ERROR:" must wait for it, since "5" may still grow into "500". A prompt
// or a lone "+CMTI" does not end a reply.
TEST(GsmReplies, CompletenessGoesByWholeLines) {
    struct Case {
        const char* Raw;
        bool Complete;
    } cases[] = {
        {"", false},
        {"\r\nOK\r\n", true},
        {"\r\nO", false},
        {"\r\n+CMTI: \"SM\",3\r\n", false},
        {"\r\n+CMTI: \"SM\",3\r\n\r\nOK", true},
        {"\r\nERROR\r\n", true},
        {"\r\n+CMS ERROR: ", false},  // the number may still come
        {"\r\n+CMS ERROR: 5", false},
        {"\r\n+CMS ERROR: 500\r\n", true},
        {"\r\n+CMS ERROR: \r\n", true},
        {"\r\n+CME ERROR: 16\r\n", true},
        {"\r\n> ", false},
        {"\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyComplete(c.Raw), c.Complete) << c.Raw;
}

// Unsolicited lines move to their own lists and only the outer white space of the rest is trimmed,
// so cutting "+CBMI" out leaves its blank line between "+CPAS: 0" and "OK". A "+CMT" takes the
// following text line with it. A "+CME ERROR" is kept as text and leaves SmsError at 0.
TEST(GsmReplies, UnsolicitedCodesAreCutOutAndErrorsKept) {
    struct Case {
        const char* Raw;
        const char* Reply;
        const char *Notified, *Sent, *Received;
        int SmsError;
        const char* Cme;
    } cases[] = {
        {"\r\nOK\r\n", "OK", "", "", "", 0, ""},
        {"\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n", "OK", "+CMTI: \"SM\",3", "", "", 0, ""},
        {"\r\n+CPAS: 0\r\n\r\n+CBMI: \"BM\",1\r\n\r\nOK\r\n", "+CPAS: 0\r\n\r\n\r\nOK", "+CBMI: \"BM\",1", "", "", 0, ""},
        {"\r\n+CMGS: 12\r\n\r\nOK\r\n", "OK", "", "+CMGS: 12", "", 0, ""},
        {"\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", "OK", "+CMTI: \"SM\",3", "", "", 0, ""},
        {"\r\n+CMT: \"+33612\",,\"26/12/15\"\r\nSalut\r\n", "", "", "", "+CMT: \"+33612\",,\"26/12/15\"\r\nSalut", 0, ""},
        {"\r\nERROR\r\n", "ERROR", "", "", "", SmsErrorReply, ""},
        {"\r\n+CMS ERROR: 304\r\n", "+CMS ERROR: 304", "", "", "", 304, ""},
        {"\r\n+CMS ERROR: \r\n", "+CMS ERROR:", "", "", "", SmsErrorUnknown, ""},
        {"\r\n+CME ERROR: 16\r\n", "+CME ERROR: 16", "", "", "", 0, "+CME ERROR: 16"},
    };
    for (const Case& c : cases) {
        TReplyParts p = ParseReply(c.Raw);
        EXPECT_EQ(p.Reply, c.Reply) << c.Raw;
        EXPECT_EQ(p.Notified.empty() ? "" : p.Notified[0], c.Notified) << c.Raw;
        EXPECT_EQ(p.Sent.empty() ? "" : p.Sent[0], c.Sent) << c.Raw;
        EXPECT_EQ(p.Received.empty() ? "" : p.Received[0], c.Received) << c.Raw;
        EXPECT_EQ(p.SmsError, c.SmsError) << c.Raw;
        EXPECT_EQ(p.CmeError, c.Cme) << c.Raw;
    }
}

// Several codes share a text: 22 and 42 both read as congestion, 128 and 200 get the general GSM
// 03.40 text, and numbers as odd as 1003 or -5 still give a sentence rather than an empty string.
TEST(GsmReplies, ErrorTexts) {
    struct Case {
        int Code;
        const char* Text;
    } cases[] = {{1, "Unassigned (unallocated) number"},
                 {2, "GSM 04.11 Error"},
                 {22, "Congestion"},
                 {42, "Congestion"},
                 {127, "Interworking, unspecified"},
                 {128, "GSM 03.40 Error"},
                 {200, "GSM 03.40 Error"},
                 {256, "Unknown of manufacturer specific error"},
                 {311, "SIM PIN required"},
                 {500, "Unknown error"},
                 {1002, "Reading Timeout."},
                 {1003, "Unknown of manufacturer specific error"},
                 {-5, "Unknown of manufacturer specific error"}};
    for (const Case& c : cases) EXPECT_EQ(GetSMSErrorText(c.Code), c.Text) << c.Code;
}

TEST(GsmReplies, MessagesAndNumbersAsTyped) {
    // Control characters go and the line end stays. The literal is split after \x1A because a hex
    // escape takes in every hex digit that follows, and the A of ATD1 is one.
    EXPECT_EQ(CleanSmsMessage("ab\x1A" "ATD1\x1B\x7F\r\nc\td"), "abATD1\r\ncd");
    // One leading plus, then digits and nothing else. A quote in particular would end the quoted
    // number inside the AT+CMGS command.
    for (const char* good : {"+3361234", "0612345678", "1"}) EXPECT_TRUE(IsDialableNumber(good)) << good;
    for (const char* bad : {"", "+", "123\";ATD1", "+33 6", "++33", "06-12"}) EXPECT_FALSE(IsDialableNumber(bad)) << bad;
}

// One line of the log per driver event.
struct TEvents {
    std::vector<std::string> Lines;
    void Attach(TSMSDriver& d) {
        d.OnConnected = [this] { Lines.push_back("connected"); };
        d.OnDisconnect = [this] { Lines.push_back("disconnected"); };
        d.OnSMSError = [this](int id, const std::string& m) { Lines.push_back("error " + std::to_string(id) + " " + m); };
        d.OnSentSMS = [this](const std::string& r) { Lines.push_back("sent " + r); };
        d.OnNotifySMS = [this](const std::string& m, const std::string& r) { Lines.push_back("notify " + m + " " + r); };
        d.OnReceiveSMS = [this](const std::string& h, const std::string& b) { Lines.push_back("receive " + h + " | " + b); };
    }
};

// Builds the modem's JSON script. The replies are the inside of an object, without its braces;
// extra is put in after that object, so it must begin with its own comma.
std::string Script(const std::string& chunks, const std::string& replies, const std::string& extra = "") {
    return "{\"chunks\": \"" + chunks + "\", \"seed\": 7, \"replies\": {" + replies + "}" + extra + "}";
}

// In this raw string \r\n stays as two JSON escapes, which become line ends when the script is
// parsed. Tests that add replies must put a comma after it.
const char* kReady = R"("AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "\r\n+CPIN: READY\r\n\r\nOK\r\n")";

class GsmDriverTest : public ::testing::Test {
protected:
    // Sets ReadTimeout back to 2 on every call, so a test that needs another value must assign it
    // after Prepare and before Open.
    void Prepare(testing::ScriptedModem& modem, bool textMode = true) {
        Driver.Port = modem.NearPort();
        Driver.Baud = 115200;
        Driver.ReadTimeout = 2;
        Driver.TextMode = textMode;
        Events.Attach(Driver);
    }
    std::string Send(const std::string& to, const std::string& message) {
        std::string reply;
        Driver.SendSMS(to, message, reply);
        Driver.ProcessMessages();
        return reply;
    }

    TSMSDriver Driver;
    TEvents Events;
};

// The same log and the same bytes are expected however the replies are cut up. In the message the
// newline goes out as CR LF, "à" as 0x7F, its code in the GSM alphabet, and the text closes with
// CR LF and Ctrl-Z, which tells the phone to send.
TEST_F(GsmDriverTest, ConnectsSendsAndDisconnectsWhateverTheChunks) {
    for (const char* chunks : {"whole", "bytes", "random"}) {
        testing::ScriptedModem modem(Script(chunks, kReady));
        Events.Lines.clear();
        Prepare(modem);
        Driver.Open();
        ASSERT_TRUE(Driver.IsOpen()) << chunks;
        EXPECT_EQ(Send("+3361234", "Bonjour\nà demain"), "OK") << chunks;
        Driver.Close();
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"connected", "sent 12", "disconnected"})) << chunks;
        EXPECT_EQ(modem.Received(),
                  "ATZ\r\nATE0&S0\r\nAT+CPAS\r\nAT+CPIN?\r\nAT+CPMS=\"SM\",\"SM\",\"SM\"\r\nAT+CNMI=2,1,0,0,0\r\n"
                  "AT+CMGF=1\r\nAT+CSCS=\"GSM\"\r\nAT+CSDH=0\r\nAT+CMGS=\"+3361234\"\r\nBonjour\r\n\x7F"
                  " demain\r\n\x1A")
            << chunks;
    }
}

// The length in AT+CMGS leaves out the service centre at the front: the unit has 24 octets, the
// centre takes 8 (07 91 and the swapped digits 33 06 09 10 93 F0), which leaves 16. The
// recipient's digits are swapped in pairs too, 12345678901 becoming 21 43 65 87 09 F1. The text
// "ab" packs as 7-bit characters into 61 31.
TEST_F(GsmDriverTest, PduModeSendsTheEncodedUnit) {
    testing::ScriptedModem modem(Script("random", kReady));
    Prepare(modem, false);
    Driver.SMSCenter = "+33609001390";
    Driver.Open();
    ASSERT_TRUE(Driver.IsOpen());
    Send("+12345678901", "ab");
    EXPECT_EQ(Events.Lines, (std::vector<std::string>{"connected", "sent 12"}));
    std::string received = modem.Received();
    // The service centre command goes out because SMSCenter is set; the text mode connect above
    // leaves it empty and sends none.
    EXPECT_NE(received.find("AT+CSCA=\"+33609001390\"\r\n"), std::string::npos);
    EXPECT_NE(received.find("AT+CMGF=0\r\n"), std::string::npos);
    EXPECT_EQ(received.find("AT+CSCS"), std::string::npos);
    EXPECT_TRUE(received.ends_with("AT+CMGS=16\r\n07913306091093F011000B912143658709F100F1A7026131\x1A")) << received;
}

// A SIM locks after a few wrong PINs, so the driver keeps a refused one in RefusedPin and does not
// offer it again. Only a changed PIN reaches the phone. When the SIM asks for its PUK, no PIN is
// sent at all.
TEST_F(GsmDriverTest, ThePinGoesOnlyWhenAskedAndNeverTwiceAfterARefusal) {
    struct Case {
        const char* Cpin;
        const char* Error;
        bool PinSent;
    } cases[] = {
        {"+CPIN: SIM PIN", "error 311 SIM PIN required", true},
        {"+CPIN: SIM PUK", "error 316 SIM PUK required", false},
    };
    for (const Case& c : cases) {
        std::string replies = std::string(R"("AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "\r\n)") + c.Cpin +
                              R"(\r\n\r\nOK\r\n", "AT+CPIN=": [["\r\n+CME ERROR: 16\r\n", 0]])";
        testing::ScriptedModem modem(Script("whole", replies));
        Events.Lines.clear();
        // One Driver serves both rows, so the PIN refused in the first must be forgotten before
        // the second.
        Driver.RefusedPin.clear();
        Prepare(modem);
        Driver.PIN = "1234";
        Driver.Open();
        EXPECT_FALSE(Driver.IsOpen()) << c.Cpin;
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"disconnected", c.Error})) << c.Cpin;
        EXPECT_EQ(modem.Received().find("AT+CPIN=") != std::string::npos, c.PinSent) << c.Cpin;
        if (!c.PinSent) continue;
        // The same PIN again: refused without reaching the SIM.
        std::size_t before = modem.Received().size();
        Driver.Open();
        EXPECT_FALSE(Driver.IsOpen());
        // The search starts at before, because the AT+CPIN= of the first attempt is still among
        // the bytes received.
        EXPECT_EQ(modem.Received().find("AT+CPIN=", before), std::string::npos);
        // A changed PIN goes.
        Driver.PIN = "4321";
        Driver.Open();
        EXPECT_NE(modem.Received().find("AT+CPIN=\"4321\"", before), std::string::npos);
    }
}

// Without a prompt the phone is still reading commands, and a body sent then would have its second
// line, ATD112, taken as a call. The driver sends ESC instead, as its last byte, and reports the
// phone's own number if there is one, 1001 for a bare ERROR and 1002 for silence.
TEST_F(GsmDriverTest, ARefusedPromptAbandonsTheMessage) {
    struct Case {
        const char* Prompt;
        const char* Error;
    } cases[] = {
        {R"("AT+CMGS=": "\r\nERROR\r\n")", "error 1001 System Error."},
        {R"("AT+CMGS=": "\r\n+CMS ERROR: 330\r\n")", "error 330 SMSC address unknown"},
        {R"("AT+CMGS=": "")", "error 1002 Reading Timeout."},
    };
    for (const Case& c : cases) {
        testing::ScriptedModem modem(Script("whole", std::string(kReady) + ", " + c.Prompt));
        Events.Lines.clear();
        Prepare(modem);
        Driver.ReadTimeout = 1;
        Driver.Open();
        ASSERT_TRUE(Driver.IsOpen());
        Send("+3361234", "secret line\nATD112");
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"connected", c.Error})) << c.Prompt;
        std::string received = modem.Received();
        EXPECT_TRUE(received.ends_with("AT+CMGS=\"+3361234\"\r\n\x1B")) << received;
        EXPECT_EQ(received.find("secret"), std::string::npos);
        Driver.Close();
    }
}

// In the first row the number follows 0.3 seconds after the words. Taking the reply as finished
// too early would report 500, as in the last row, where no number ever comes.
TEST_F(GsmDriverTest, ErrorNumbersThatComeLateAndErrorsWithout) {
    struct Case {
        const char* Sent;
        const char* Error;
    } cases[] = {
        {R"([["\r\n+CMS ERROR: ", 0], ["304\r\n", 0.3]])", "error 304 Invalid PDU mode parameter"},
        {R"("\r\n+CMS ERROR: 500\r\n")", "error 500 Unknown error"},
        {R"("\r\n+CMS ERROR: \r\n")", "error 500 Unknown error"},
    };
    for (const Case& c : cases) {
        testing::ScriptedModem modem(Script("whole", kReady, std::string(", \"sent\": ") + c.Sent));
        Events.Lines.clear();
        Prepare(modem);
        Driver.Open();
        Send("+3361234", "x");
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"connected", c.Error})) << c.Sent;
        Driver.Close();
    }
}

// Every row must fail before a byte is written. The checks go beyond IsDialableNumber: "12" is all
// digits but too short, and a message of control characters alone is empty once cleaned.
TEST_F(GsmDriverTest, WhatTheUserTypedNeverBecomesACommand) {
    testing::ScriptedModem modem(Script("whole", kReady));
    Prepare(modem);
    Driver.Open();
    ASSERT_TRUE(Driver.IsOpen());
    std::size_t before = modem.Received().size();
    struct Case {
        std::string To, Message, Error;
    } cases[] = {
        {"123\";ATD1", "x", "error -1 Le numéro du destinataire \"123\";ATD1\" n'est pas valide."},
        {"12", "x", "error -1 Dest number too short."},
        {"+3361234", "\x1A\x1B", "error -1 No message to send."},
        {"+3361234", "Noël", "error -1 Le caractère \"ë\" ne peut pas être envoyé dans un message SMS. Remplacez-le par un autre."},
        // Text mode: the euro sign needs ESC, which the phone reads as cancel.
        {"+3361234", "10 €", "error -1 Le caractère \"€\" ne peut pas être envoyé dans un message SMS. Remplacez-le par un autre."},
        {"+3361234", std::string(160, 'a'), "error -1 Message too long."},
    };
    for (const Case& c : cases) {
        Events.Lines.clear();
        Send(c.To, c.Message);
        EXPECT_EQ(Events.Lines, std::vector<std::string>{c.Error}) << c.To << " " << c.Message;
    }
    // The modem reads its end of the terminal on its own time, so stray bytes get a moment to
    // arrive before the sizes are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(modem.Received().size(), before);
    // 159 septets go; a Ctrl-Z inside the text is taken out of it.
    Events.Lines.clear();
    Send("+3361234", std::string(150, 'a') + "\x1A" "ATD112");
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"sent 12"});
    EXPECT_TRUE(modem.Received().ends_with(std::string(150, 'a') + "ATD112\r\n\x1A"));
}

// PollingTick sends "AT" only when input is already waiting. The second tick finds the "+CMTI",
// and the answer to its "AT" brings the "+CMT", so one tick yields both the notify and the receive
// event, in that order.
TEST_F(GsmDriverTest, PollingCollectsUnsolicitedCodes) {
    const char* pdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
    for (bool textMode : {true, false}) {
        // A "+CMTI" comes after the last reply of the connect, once the test
        // lets it; a "+CMT" arrives while the polling "AT" is answered. The
        // final "OK" of the connect is complete without its line end, which
        // comes with the "+CMTI": waiting at the first tick, it would be
        // taken for something to poll for.
        std::string cmt = textMode ? R"(\r\n+CMT: \"+33612\",,\"26/12/15,10:20:30+04\"\r\nSalut\r\n)"
                                   : std::string(R"(\r\n+CMT: ,24\r\n)") + pdu + R"(\r\n)";
        std::string replies = std::string(kReady) +
                              R"(, "AT+CSDH=0": [["\r\nOK", 0], ["\r\n\r\n+CMTI: \"SM\",3\r\n", "cmti"]], "AT": ")" + cmt +
                              R"(\r\nOK\r\n")";
        testing::ScriptedModem modem(Script("bytes", replies));
        Events.Lines.clear();
        Prepare(modem, textMode);
        // On a loaded machine the scripted phone may answer a command of the
        // connect after the usual timeout; its late "OK" would then wait at
        // the first tick.
        Driver.ReadTimeout = 10;
        Driver.Open();
        ASSERT_TRUE(Driver.IsOpen());
        Driver.PollingTick();  // nothing waits yet: no "AT"
        EXPECT_EQ(modem.Received().find("AT\r\n"), std::string::npos);
        modem.Signal("cmti");
        // The 19 bytes are the late line end of the OK (2), the blank line before the code (2),
        // the 13 characters of the "+CMTI" and its own line end (2). The wait gives up after about
        // 30 seconds.
        for (int i = 0; i < 3000 && Driver.InQueueCount() < 19; ++i)  // the "+CMTI" line whole
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Driver.PollingTick();
        Driver.ProcessMessages();
        std::string received = textMode ? "receive +33612,26/12/15,10:20:30+04 | Salut"
                                        : "receive +31641600986,02/08/26,19:37:41+80 | How are you?";
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"connected", "notify SM 3", received})) << textMode;
        Driver.Close();
    }
}

// "disconnected" is logged only if the port had been opened: the silent modem gives it before the
// error, the missing device gives the error alone.
TEST_F(GsmDriverTest, AFailedConnectLeavesThePortClosed) {
    // No modem behind the port at all; then no port.
    testing::ScriptedModem modem(Script("whole", "", ", \"default\": \"\""));
    Prepare(modem);
    Driver.ReadTimeout = 1;
    Driver.Open();
    EXPECT_FALSE(Driver.IsOpen());
    EXPECT_EQ(Events.Lines, (std::vector<std::string>{"disconnected", "error 1000 COM Error. Terminal not connected."}));
    Events.Lines.clear();
    Driver.Port = "/nonexistent/tty";
    Driver.Open();
    EXPECT_EQ(Events.Lines, std::vector<std::string>{"error 1000 COM Error. Terminal not connected."});
    // Without a handler the error raises, and the port is closed all the same.
    TSMSDriver bare;
    bare.Port = modem.NearPort();
    bare.Baud = 115200;
    bare.ReadTimeout = 1;
    EXPECT_THROW(bare.Open(), Exception);
    EXPECT_FALSE(bare.IsOpen());
    TSMSDriver other;
    other.Port = modem.NearPort();
    other.OnSMSError = [](int, const std::string&) {};
    // The qualified call opens just the port, without the dialogue that this silent modem would
    // fail. It shows that bare let the port go although its Open threw.
    other.os::TComPortDriver::Open();
    EXPECT_TRUE(other.IsOpen()) << "the port was left held";
}

// Each failed step of the connect is one error, the step's own, whatever the
// phone answered to it.
TEST_F(GsmDriverTest, AFailedConnectIsReportedOnce) {
    struct Case {
        const char* Replies;
        const char* Error;
    } cases[] = {
        {R"("ATZ": "\r\nERROR\r\n")", "error 1000 COM Error. Terminal not connected."},
        {R"("AT+CPAS": "")", "error 1000 COM Error. Terminal not connected."},
        {R"("AT+CPAS": "\r\n+CME ERROR: 10\r\n")", "error 1000 COM Error. Terminal not connected."},
        // No SIM in the phone.
        {R"("AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "\r\n+CME ERROR: 10\r\n")",
         "error 311 SIM PIN required"},
        {R"("AT+CPAS": "\r\n+CPAS: 0\r\n\r\nOK\r\n", "AT+CPIN?": "")", "error 311 SIM PIN required"},
    };
    for (const Case& c : cases) {
        // These scripts do not include kReady, so a row that fails at AT+CPIN? has to supply a
        // good AT+CPAS reply itself to get that far.
        testing::ScriptedModem modem(Script("whole", c.Replies));
        Events.Lines.clear();
        Prepare(modem);
        Driver.ReadTimeout = 1;
        Driver.Open();
        EXPECT_FALSE(Driver.IsOpen()) << c.Replies;
        EXPECT_EQ(Events.Lines, (std::vector<std::string>{"disconnected", c.Error})) << c.Replies;
    }
}

TEST_F(GsmDriverTest, WaitCharsTakesTheSpeedsTime) {
    // Time moves only when the driver sleeps, so Now ends as the exact total slept and the test
    // itself takes no real time.
    struct TFakeClock : TSmsClock {
        std::uint64_t Now = 0;
        std::uint64_t TickMs() override { return Now; }
        void SleepMs(std::uint32_t ms) override { Now += ms; }
    } clock;
    TSMSDriver driver(clock);
    // The figures agree with count * 2400 / baud, cut to whole milliseconds: 50 * 2400 / 9600 is
    // 12.5 and gives 12, 450 * 2400 / 115200 is 9.375 and gives 9. A speed of 0 waits as long as
    // 110 baud would, 1090 ms for 50 characters, and a negative one does not wait.
    struct Case {
        std::int32_t Baud;
        int Count;
        std::uint64_t Ms;
    } cases[] = {{9600, 50, 12}, {9600, 450, 112}, {115200, 450, 9}, {0, 50, 1090}, {-1, 50, 0}};
    for (const Case& c : cases) {
        driver.Baud = c.Baud;
        clock.Now = 0;
        driver.WaitChars(c.Count);
        EXPECT_EQ(clock.Now, c.Ms) << c.Baud;
    }
}

}  // namespace
}  // namespace vesora::comms
