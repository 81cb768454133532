/*
 * Drives a GSM phone through AT commands on a serial port: it opens and unlocks the phone, sends
 * messages and passes on what the phone announces. A command is written, its answer is polled
 * until a final result or a time-out, and announcements mixed into the answer are cut out and
 * queued. ProcessMessages later turns the queued items into events, outside the exchange that read
 * them. FBusy marks an exchange under way; errors met during it are kept and reported only once it
 * is cleared, since a report may throw or run a handler that uses the driver again.
 */
#include "comms/gsm_sms_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "comms/gsm_alphabet.h"
#include "comms/sms_errors.h"
#include "comms/sms_pdu.h"
#include "platform/os/exceptions.h"
#include "platform/os/utf8_text.h"

namespace vesora::comms {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr std::string_view kCrLf = "\r\n";
// Without their blank: a reply trimmed at its end may have lost it.
constexpr std::string_view kCmsError = "+CMS ERROR:";
constexpr std::string_view kCmeError = "+CME ERROR:";
constexpr int kPduPromptMs = 500;

// A steady clock never goes back, so setting the system time cannot stretch or cut short a
// time-out.
class TSteadyClock : public TSmsClock {
public:
    std::uint64_t TickMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

bool EndsWith(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

std::string Trim(std::string_view text) { return os::TrimPortText(text); }

// The lines of a raw text; `complete` tells whether the last one has its end.
std::vector<std::string> Lines(std::string_view raw, bool& lastComplete) {
    // An empty text counts as complete. "OK\r\n+CMS" gives the lines "OK" and "+CMS" with
    // lastComplete false, as the second may still grow.
    std::vector<std::string> lines;
    std::string line;
    lastComplete = true;
    for (char c : raw) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(Trim(line));
            line.clear();
            lastComplete = true;
        } else {
            line += c;
            lastComplete = false;
        }
    }
    if (!line.empty()) lines.push_back(Trim(line));
    // Lines made only of blanks become empty when trimmed and are dropped here.
    std::erase(lines, std::string());
    return lines;
}

// Cuts every item that starts with `prefix` out of the reply: up to the first
// blank line, or to the end when `toEnd`; the two characters before it go
// with it (the two after it when it opens the reply).
void CutItems(std::string& reply, std::string_view prefix, bool toEnd, std::vector<std::string>& queue) {
    // Each search starts again from the front because the erase moves the text. In "+CMTI:
    // x\r\n\r\nOK" the item is characters 0 to 7; it goes with the two after it and "\r\nOK" is
    // left.
    for (std::size_t at = reply.find(prefix); at != std::string::npos; at = reply.find(prefix)) {
        std::size_t end = toEnd ? std::string::npos : reply.find("\r\n\r\n", at);
        if (end == std::string::npos) end = reply.size();
        queue.push_back(reply.substr(at, end - at));
        if (end == reply.size()) {
            reply.erase(at >= 2 ? at - 2 : at);
        } else if (at >= 2) {
            reply.erase(at - 2, end - at + 2);
        } else {
            reply.erase(at, std::min(end - at + 2, reply.size() - at));
        }
    }
}

// An item cut to the end of the reply can carry the result that closed the exchange: "12\r\nOK"
// becomes "12".
std::string WithoutFinalOk(std::string text) {
    text = Trim(text);
    if (EndsWith(text, "OK")) text = Trim(text.substr(0, text.size() - 2));
    return text;
}

}  // namespace

// The clock is static, so the reference handed out stays valid after the call.
TSmsClock& SteadySmsClock() {
    static TSteadyClock clock;
    return clock;
}

// The cast matters: bytes of accented UTF-8 characters are negative where char is signed, and
// would fail the test against 32. Tabs and other control characters go, line breaks stay.
std::string CleanSmsMessage(std::string_view message) {
    std::string clean;
    for (char c : message)
        if ((static_cast<unsigned char>(c) >= 32 && c != '\x7F') || c == '\r' || c == '\n') clean += c;
    return clean;
}

// Allows one leading plus and needs at least one digit after it, so "+336" passes and "+" alone
// does not. This also keeps quotes and line ends out of the commands the number is put into.
bool IsDialableNumber(std::string_view number) {
    if (number.starts_with("+")) number.remove_prefix(1);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ReplyComplete(std::string_view raw) {
    bool lastComplete = false;
    std::vector<std::string> lines = Lines(raw, lastComplete);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // An error line is whole when another line follows or its own end has been read: "+CMS
        // ERROR: 30" may still become 305.
        bool whole = i + 1 < lines.size() || lastComplete;
        // A final "OK" or "ERROR" needs no line end: nothing can follow it
        // within its line. An error line waits for its number to end.
        if (line == "OK" || line.ends_with("ERROR")) return true;
        if (whole && (line.starts_with(kCmsError) || line.starts_with(kCmeError))) return true;
    }
    return false;
}

// The order of the cuts matters. A "+CMT: " item runs to the end of the reply, since a message
// body may hold blank lines, so it is cut last; done earlier it would swallow the other items. The
// rest is the answer to the command itself, and only that is searched for errors.
TReplyParts ParseReply(std::string_view raw) {
    TReplyParts parts;
    std::string reply = Trim(raw);
    CutItems(reply, "+CMTI: ", false, parts.Notified);
    CutItems(reply, "+CBMI: ", false, parts.Notified);
    CutItems(reply, "+CMGS: ", false, parts.Sent);
    CutItems(reply, "+CMT: ", true, parts.Received);
    if (reply.starts_with(kCrLf)) reply.erase(0, 2);
    // Codes that followed the final result leave its line end behind.
    while (reply.ends_with(kCrLf)) reply.erase(reply.size() - 2);
    parts.Reply = reply;
    if (EndsWith(reply, "ERROR")) {
        parts.SmsError = SmsErrorReply;
    } else if (std::size_t at = reply.find(kCmsError); at != std::string::npos) {
        // With no '\r' after the number the computed length wraps to a huge value, which substr
        // cuts to the end of the text.
        std::string number = Trim(reply.substr(at + kCmsError.size(), reply.find('\r', at) - at - kCmsError.size()));
        // Fewer than six digits keeps stoi from overflowing. Anything else, and the number 0,
        // becomes SmsErrorUnknown, because 0 stands for no error.
        bool digits = !number.empty() && number.size() < 6 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        parts.SmsError = digits ? std::stoi(number) : SmsErrorUnknown;
        if (parts.SmsError == 0) parts.SmsError = SmsErrorUnknown;
    }
    if (std::size_t at = reply.find(kCmeError); at != std::string::npos)
        parts.CmeError = Trim(reply.substr(at, reply.find('\r', at) - at));
    return parts;
}

TSMSDriver::TSMSDriver(TSmsClock& clock) : FClock(clock) {}

TSMSDriver::~TSMSDriver() {
    // Destruction fires no events: the owner may be going too.
    OnDisconnect = nullptr;
    if (IsOpen()) os::TComPortDriver::Close();
}

// Turns a number of characters into a pause that shrinks as the line gets faster: 50 characters at
// 9600 baud give 50 * 2400 / 9600 = 12 ms. A count of zero or less returns early, as a negative
// one would become a huge unsigned pause.
void TSMSDriver::WaitChars(int count) {
    if (count <= 0) return;
    FClock.SleepMs(static_cast<std::uint32_t>(static_cast<std::int64_t>(count) * 2400 / SnapBaud(Baud)));
}

// ReadTimeout is in seconds and the clock in milliseconds. The wait ends when FBusy clears or the
// time is up.
void TSMSDriver::WaitNotBusy() {
    std::uint64_t start = FClock.TickMs();
    while (FBusy && FClock.TickMs() - start <= std::uint64_t(ReadTimeout) * 1000) WaitChars(50);
}

// Only the kind of message is queued here; its text waits in FNotified, FSent or FReceived and
// must be put there first, as OnPost runs at once.
void TSMSDriver::Post(int message) {
    FPosted.push_back(message);
    if (OnPost) OnPost();
}

// With no OnSMSError handler this throws, so code after a call may not run; callers restore their
// state before they report.
void TSMSDriver::Report(int code, const std::string& text) {
    if (OnSMSError) {
        OnSMSError(code, text);
        return;
    }
    throw Exception(std::to_string(code) + ": " + text);
}

// Each kept error is taken out before it is reported, so a handler that throws or sends another
// command does not meet it twice. The port's error comes first, then the "+CME ERROR" text, then
// the SMS code.
void TSMSDriver::ReportKept() {
    if (std::uint32_t port = TakeLastError(); port != 0) Report(SmsErrorSystem, "System Error " + std::to_string(port));
    if (!FCmeError.empty()) {
        std::string cme = std::move(FCmeError);
        FCmeError.clear();
        Report(SmsErrorSystem, cme);
    }
    if (FSmsError != 0) {
        int code = FSmsError;
        FSmsError = 0;
        Report(code, GetSMSErrorText(code));
    }
}

// Polls until ReplyComplete sees a final result or ReadTimeout seconds have passed. After a
// time-out the text read so far is still parsed, so announcements that had arrived are queued all
// the same.
void TSMSDriver::ReadAvailable(std::string& reply) {
    std::string raw;
    std::uint64_t start = FClock.TickMs();
    FTimedOut = false;
    for (;;) {
        ReadCount(InQueueCount(), raw);
        if (ReplyComplete(raw)) break;
        WaitChars(50);
        if (FClock.TickMs() - start > std::uint64_t(ReadTimeout) * 1000) {
            KeepSmsError(SmsErrorTimeout);
            FTimedOut = true;
            break;
        }
    }
    TReplyParts parts = ParseReply(raw);
    for (auto& item : parts.Notified) {
        FNotified.push_back(std::move(item));
        Post(MessageNotify);
    }
    for (auto& item : parts.Sent) {
        FSent.push_back(std::move(item));
        Post(MessageSent);
    }
    for (auto& item : parts.Received) {
        FReceived.push_back(std::move(item));
        Post(MessageReceive);
    }
    KeepSmsError(parts.SmsError);
    if (!parts.CmeError.empty()) FCmeError = parts.CmeError;
    reply = std::move(parts.Reply);
}

// Runs one exchange and keeps its errors without reporting them; SendCommand and QuietCommand
// differ in what they do with these. On a closed port nothing is written and the result is false.
bool TSMSDriver::Command(std::string_view command, std::string& reply) {
    reply.clear();
    if (!IsOpen()) {
        KeepSmsError(SmsErrorNotConnected);
        return false;
    }
    WaitNotBusy();
    FBusy = true;
    WriteText(std::string(command) + std::string(kCrLf));
    // Gives the phone time to answer before the first look, about 112 ms at 9600 baud.
    WaitChars(450);
    ReadAvailable(reply);
    bool ok = !FTimedOut && !EndsWith(reply, "ERROR") && reply.find(kCmsError) == std::string::npos &&
              reply.find(kCmeError) == std::string::npos;
    FBusy = false;
    return ok;
}

bool TSMSDriver::SendCommand(std::string_view command, std::string& reply) {
    bool ok = Command(command, reply);
    // Comes after Command has cleared FBusy, so a handler may send commands of its own.
    ReportKept();
    return ok;
}

// Drops the errors of the exchange, leaving the result as the only sign of failure. Left in place,
// they would be reported by the next SendCommand.
bool TSMSDriver::QuietCommand(std::string_view command, std::string& reply) {
    bool ok = Command(command, reply);
    TakeLastError();
    FSmsError = 0;
    FCmeError.clear();
    return ok;
}

// "+CPAS: " is seven characters, so index 7 holds the status digit: "+CPAS: 0" gives 0. Any other
// form gives -1, which Open treats like a phone that is not ready.
int TSMSDriver::ActivityStatus(std::string_view reply) {
    if (!reply.starts_with("+CPAS: ") || reply.size() < 8 || reply[7] < '0' || reply[7] > '9') return -1;
    return reply[7] - '0';
}

int TSMSDriver::GetActivityStatus() {
    std::string reply;
    SendCommand("AT+CPAS", reply);
    return ActivityStatus(reply);
}

// The second number decides what an incoming message causes: 2 has the phone pass on the message
// itself as "+CMT", 1 only announce where it was stored, as "+CMTI". On a closed port the choice
// is just noted, and Open sends it.
void TSMSDriver::SetDirectForward(bool value) {
    FDirectForward = value;
    if (IsOpen()) {
        std::string reply;
        SendCommand(value ? "AT+CNMI=2,2,0,0,0" : "AT+CNMI=2,1,0,0,0", reply);
    }
}

void TSMSDriver::FailConnect(int code, const std::string& text) {
    Close();
    Report(code, text);
}

// Brings the phone up in a fixed order: settings are checked before the port is touched, then come
// the init strings, the activity status, the SIM's lock, and only then the commands for storage,
// message centre, forwarding and message format.
void TSMSDriver::Open() {
    if (IsOpen()) return;
    if (!PIN.empty() && !std::all_of(PIN.begin(), PIN.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Report(SmsErrorSystem, "Le code PIN ne doit contenir que des chiffres.");
        return;
    }
    if (!SMSCenter.empty() && !IsDialableNumber(SMSCenter)) {
        Report(SmsErrorSystem, "Le numéro du centre de messages \"" + SMSCenter + "\" n'est pas valide.");
        return;
    }
    // The timer may start before the port is open because PollingTick does nothing while it is
    // closed.
    if (StartPollingTimer) StartPollingTimer(PollingDelay * 1000);
    os::TComPortDriver::Open();
    // From here on a failure closes the port before anything is reported, and
    // a handler that raises still finds it closed.
    try {
        // Until the SIM is unlocked a refusal or a silence is reported once,
        // as the step that failed: what the phone answered (a time-out, a
        // "+CME ERROR") is not a second box.
        std::string reply;
        // When the port did not open, ok is false, no command is sent, and the failure is reported
        // as not connected.
        bool ok = IsOpen();
        for (const std::string* init : {&InitString1, &InitString2, &InitString3})
            if (ok && !init->empty()) ok = QuietCommand(*init, reply);
        if (!ok || !QuietCommand("AT+CPAS", reply) || ActivityStatus(reply) != 0) {
            FailConnect(SmsErrorNotConnected, GetSMSErrorText(SmsErrorNotConnected));
            return;
        }
        if (!QuietCommand("AT+CPIN?", reply)) {
            FailConnect(SmsErrorSimPinRequired, GetSMSErrorText(SmsErrorSimPinRequired));
            return;
        }
        if (!reply.starts_with("+CPIN: READY")) {
            // The PIN goes only when the SIM asks for it, and never twice after
            // a refusal: each refused PIN burns one of the SIM's tries.
            std::string asked = Trim(reply.substr(0, reply.find('\r')));
            // The answer is compared whole, since "+CPIN: SIM PIN" is also the beginning of
            // "+CPIN: SIM PIN2", which asks for another code.
            struct {
                const char* Reply;
                int Code;
            } const locks[] = {{"+CPIN: SIM PUK", 316}, {"+CPIN: PH-SIM PIN", 312}, {"+CPIN: SIM PIN2", 317},
                               {"+CPIN: SIM PUK2", 318}};
            for (const auto& lock : locks)
                if (asked == lock.Reply) {
                    FailConnect(lock.Code, GetSMSErrorText(lock.Code));
                    return;
                }
            if (asked != "+CPIN: SIM PIN" || PIN.empty() || PIN == RefusedPin) {
                FailConnect(SmsErrorSimPinRequired, GetSMSErrorText(SmsErrorSimPinRequired));
                return;
            }
            bool accepted = QuietCommand("AT+CPIN=\"" + PIN + "\"", reply) && EndsWith(reply, "OK");
            if (!accepted) {
                // Noted before FailConnect, which may throw. The next Open with the same PIN then
                // stops before sending it.
                RefusedPin = PIN;
                FailConnect(SmsErrorSimPinRequired, GetSMSErrorText(SmsErrorSimPinRequired));
                return;
            }
        }
        // SendCommand has already reported an error it met, so only the closing is left here. When
        // that report throws, the catch below closes the port.
        auto step = [&](const std::string& command) {
            if (SendCommand(command, reply) && EndsWith(reply, "OK")) return true;
            Close();
            return false;
        };
        if (!StorageString.empty() && !step("AT+CPMS=" + StorageString)) return;
        if (!SMSCenter.empty() && !step("AT+CSCA=\"" + SMSCenter + "\"")) return;
        if (!step(FDirectForward ? "AT+CNMI=2,2,0,0,0" : "AT+CNMI=2,1,0,0,0")) return;
        if (!step(TextMode ? "AT+CMGF=1" : "AT+CMGF=0")) return;
        // These last two commands are not steps: their result is not tested, so a refusal that a
        // handler takes leaves the port open.
        if (TextMode) SendCommand("AT+CSCS=\"GSM\"", reply);
        SendCommand("AT+CSDH=0", reply);
        // The port is tested again because a handler called for an error above may have closed it.
        if (IsOpen() && OnConnected) OnConnected();
    } catch (...) {
        if (IsOpen()) Close();
        throw;
    }
}

// OnDisconnect fires only when an open port is closed, so a second Close stays silent.
void TSMSDriver::Close() {
    if (!IsOpen()) return;
    os::TComPortDriver::Close();
    if (OnDisconnect) OnDisconnect();
}

void TSMSDriver::Reconnect() {
    if (IsOpen()) Close();
    Open();
}

// Waits for the ">" with which the phone asks for message text. The prompt is no final result, so
// ReplyComplete would not notice it.
bool TSMSDriver::WaitPrompt() {
    std::string raw;
    std::uint64_t start = FClock.TickMs();
    for (;;) {
        ReadCount(InQueueCount(), raw);
        std::string text = Trim(raw);
        // Only the last line counts, after an echo of the command: "AT+CMGS=23\r\r\n> " is trimmed
        // and leaves ">".
        std::size_t lineStart = text.find_last_of("\r\n");
        if (Trim(lineStart == std::string::npos ? text : text.substr(lineStart + 1)) == ">") return true;
        if (ReplyComplete(raw)) {
            TReplyParts parts = ParseReply(raw);
            // A complete answer in place of the prompt is a failure even if it is "OK"; with no
            // code of its own it is kept as SmsErrorReply.
            KeepSmsError(parts.SmsError != 0 ? parts.SmsError : SmsErrorReply);
            if (!parts.CmeError.empty()) FCmeError = parts.CmeError;
            return false;
        }
        WaitChars(50);
        if (FClock.TickMs() - start > std::uint64_t(ReadTimeout) * 1000) {
            KeepSmsError(SmsErrorTimeout);
            return false;
        }
    }
}

// All checks come before FBusy is set and before anything is written, so a refused message leaves
// the phone untouched.
void TSMSDriver::SendSMS(std::string_view destination, std::string_view message, std::string& reply) {
    reply.clear();
    if (!IsOpen()) return Report(SmsErrorNotConnected, GetSMSErrorText(SmsErrorNotConnected));
    if (destination.size() <= 2) return Report(SmsErrorSystem, "Dest number too short.");
    if (!IsDialableNumber(destination))
        return Report(SmsErrorSystem, "Le numéro du destinataire \"" + std::string(destination) + "\" n'est pas valide.");
    std::string text = CleanSmsMessage(message);
    if (text.empty()) return Report(SmsErrorSystem, "No message to send.");
    TGsmSeptets gsm = ToGsmSeptets(text);
    if (!gsm.Refused.empty()) return Report(SmsErrorSystem, GsmRefusedMessage(gsm.Refused));
    // At most 159 septets pass. Extension characters count double, so 80 '€' signs make 160 and
    // are refused.
    if (gsm.Septets.size() >= 160) return Report(SmsErrorSystem, "Message too long.");
    if (TextMode) {
        // In text mode the phone reads Ctrl-Z (the septet of "Ξ") as the end of
        // the message and ESC (the extension characters' escape) as its
        // cancellation: those characters go only in PDU mode.
        for (std::size_t pos = 0; pos < text.size();) {
            // Converting one character at a time tells which one produced the forbidden septet, so
            // the message can name it.
            std::size_t length = Utf8CharLength(text, pos);
            for (std::uint8_t s : ToGsmSeptets(text.substr(pos, length)).Septets)
                if (s == static_cast<std::uint8_t>(kCtrlZ) || s == GsmEscape)
                    return Report(SmsErrorSystem, GsmRefusedMessage(text.substr(pos, length)));
            pos += length;
        }
    }

    WaitNotBusy();
    FBusy = true;
    bool prompted = true;
    if (TextMode) {
        // Line by line, each line's septets as bytes (the phone's "GSM"
        // character set), each waiting for the prompt.
        std::vector<std::string> lines{"AT+CMGS=\"" + std::string(destination) + "\""};
        std::string line;
        // The loop runs one place past the end so that the last line is stored too. A "\r\n" pair
        // counts as one break: "a\r\nb" gives "a" and "b", with no empty line between.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
                lines.push_back(line);
                line.clear();
                if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
            } else {
                line += text[i];
            }
        }
        for (std::size_t i = 0; i < lines.size() && prompted; ++i) {
            std::string bytes = lines[i];
            // Entry 0 is the command and goes out as it is. The others are message text, where
            // 'é', two bytes in UTF-8, becomes the single byte 0x05.
            if (i > 0) {
                bytes.clear();
                for (std::uint8_t s : ToGsmSeptets(lines[i]).Septets) bytes += static_cast<char>(s);
            }
            WriteText(bytes + std::string(kCrLf));
            prompted = WaitPrompt();
        }
        if (prompted) {
            // Ctrl-Z ends the message and has it sent, so it goes only after the last line got its
            // prompt.
            WriteChar(kCtrlZ);
            ReadAvailable(reply);
        }
    } else {
        std::string pdu = PDU::EncodeSubmit(SMSCenter, destination, text, false, 0x11, 0);
        // The length is announced first; the PDU follows only when the phone has answered with its
        // prompt.
        WriteText("AT+CMGS=" + std::to_string(PDU::SubmitLength(pdu)) + std::string(kCrLf));
        FClock.SleepMs(kPduPromptMs);
        prompted = WaitPrompt();
        if (prompted) {
            WriteText(pdu + kCtrlZ);
            ReadAvailable(reply);
        }
    }
    // ESC cancels an entry the phone may still hold open; otherwise it could take the next command
    // for message text.
    if (!prompted) WriteChar(kEsc);
    FBusy = false;
    ReportKept();
}

// Announcements can arrive with no command under way. Sending a bare "AT" makes the phone add a
// final result, so the normal reading path ends and queues what was waiting. While FBusy is set
// the waiting characters belong to another exchange and are left alone.
void TSMSDriver::PollingTick() {
    if (!IsOpen() || FBusy) return;
    if (InQueueCount() > 1) {
        std::string reply;
        SendCommand("AT", reply);
    }
    TakeLastError();
}

// Handles at most as many messages as were queued at the start. Those put back because the driver
// is busy wait for the next call; without the limit the loop would take them up again forever. The
// test for an empty queue covers a handler that calls this method itself.
void TSMSDriver::ProcessMessages() {
    for (std::size_t round = FPosted.size(); round > 0 && !FPosted.empty(); --round) {
        int message = FPosted.front();
        FPosted.pop_front();
        if (!IsOpen()) continue;
        if (FBusy) {
            FPosted.push_back(message);
            continue;
        }
        if (message == MessageNotify && !FNotified.empty()) {
            // Seven is the length of "+CMTI: " and of "+CBMI: ", and min keeps substr from
            // throwing on a shorter item. From "SM",5 with its quotes, mem is SM and the reference
            // is 5.
            std::string item = FNotified.front().substr(std::min<std::size_t>(7, FNotified.front().size()));
            FNotified.pop_front();
            std::string mem = item.size() > 1 ? item.substr(1, 2) : "";
            std::size_t comma = item.find(',');
            std::string reference = comma == std::string::npos ? "" : Trim(item.substr(comma + 1));
            if (OnNotifySMS) OnNotifySMS(mem, reference);
        } else if (message == MessageSent && !FSent.empty()) {
            std::string item = FSent.front().substr(std::min<std::size_t>(7, FSent.front().size()));
            // The item leaves the queue before its event, so a handler that throws does not get it
            // again.
            FSent.pop_front();
            if (OnSentSMS) OnSentSMS(WithoutFinalOk(item));
        } else if (message == MessageReceive && !FReceived.empty()) {
            std::string item = WithoutFinalOk(FReceived.front().substr(std::min<std::size_t>(6, FReceived.front().size())));
            FReceived.pop_front();
            std::size_t lineEnd = item.find(kCrLf);
            std::string head = item.substr(0, lineEnd);
            std::string body = lineEnd == std::string::npos ? "" : item.substr(lineEnd + 2);
            if (TextMode) {
                // Brings the head to the form the PDU branch builds, sender, comma, time:
                // "+336",,"T" loses one comma and its quotes and becomes +336,T.
                if (std::size_t pair = head.find(",,"); pair != std::string::npos) head.erase(pair, 1);
                std::erase(head, '"');
                if (OnReceiveSMS) OnReceiveSMS(head, body);
            } else {
                std::string pdu = Trim(body.substr(0, body.find(kCrLf)));
                // A PDU that cannot be decoded is reported, and when a handler takes the report
                // the loop goes on with the next message.
                try {
                    PDU::TDeliver d = PDU::DecodeDeliver(pdu);
                    if (OnReceiveSMS) OnReceiveSMS(d.Sender + "," + PDU::FormatTimestamp(d.Timestamp), d.Text);
                } catch (const EPduError& e) {
                    Report(SmsErrorSystem, e.Message);
                }
            }
        }
    }
}

}  // namespace vesora::comms
