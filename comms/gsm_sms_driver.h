// A GSM phone or modem on a serial port, driven with the AT commands of
// 3GPP TS 27.005/27.007: connect (initialisation, SIM PIN, storage, service
// centre, new-message routing, text or PDU mode), send one message, poll for
// unsolicited result codes and hand them on as events.
//
// Everything runs on the caller's thread. The driver sleeps through its
// injected clock while it waits for the phone, and never waits past
// ReadTimeout. Unsolicited codes cut out of a reply are queued and handed on
// later by ProcessMessages (the host's message loop calls it; while a command
// runs they wait for the next call). The polling timer belongs to the host:
// StartPollingTimer is told the period at each connect, and the host calls
// PollingTick on every period.
//
// Replies are collected as the phone's lines, whatever the chunks in which the
// port hands them over: a reply is complete when its last line is "OK" or ends
// with "ERROR", or when a whole "+CMS ERROR: " or "+CME ERROR: " line has
// arrived. The complete reply is then trimmed as one read.
//
// Nothing the user typed becomes a command: the destination and the service
// centre must be "+" and digits, the PIN digits, checked before any byte is
// written; control characters other than line breaks are taken out of a
// message, and a character the GSM alphabet lacks refuses it. When the phone
// does not give its ">" prompt, ESC abandons the message and no text line is
// written.
//
// Every failure reaches OnSMSError; without a handler it raises
// vesora::Exception with "<code>: <text>". A failed connect closes the port
// before it reports.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/serial_port.h"

namespace vesora::comms {

// Time for the driver: a monotonic tick and a sleep.
class TSmsClock {
public:
    virtual ~TSmsClock() = default;
    virtual std::uint64_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};
// The steady system clock.
TSmsClock& SteadySmsClock();

// What one complete reply holds once its unsolicited codes are cut out.
struct TReplyParts {
    std::string Reply;
    std::vector<std::string> Notified;  // "+CMTI: " and "+CBMI: " items
    std::vector<std::string> Sent;      // "+CMGS: " items
    std::vector<std::string> Received;  // "+CMT: " items
    int SmsError = 0;                   // 1001 for ERROR, the "+CMS ERROR: " number (500 without one)
    std::string CmeError;               // a "+CME ERROR: " line
};
// Whether the raw text read so far holds a complete final reply.
bool ReplyComplete(std::string_view raw);
// Splits a complete raw reply (trimmed as one read first).
TReplyParts ParseReply(std::string_view raw);

class TSMSDriver : public os::TComPortDriver {
public:
    static constexpr int MessageNotify = 1025;
    static constexpr int MessageSent = 1026;
    static constexpr int MessageReceive = 1027;

    explicit TSMSDriver(TSmsClock& clock = SteadySmsClock());
    ~TSMSDriver() override;

    std::string PIN;
    std::string SMSCenter;
    std::string InitString1 = "ATZ";
    std::string InitString2 = "ATE0&S0";
    std::string InitString3;
    std::string StorageString = "\"SM\",\"SM\",\"SM\"";
    std::uint32_t ReadTimeout = 10;  // seconds
    std::int32_t PollingDelay = 1;   // seconds
    bool TextMode = true;
    // The PIN the SIM last refused; it is not sent again while PIN equals it.
    std::string RefusedPin;

    bool DirectForward() const { return FDirectForward; }
    // Stores the routing and, when the port is open, sends it to the phone.
    void SetDirectForward(bool value);

    std::function<void()> OnConnected;
    std::function<void()> OnDisconnect;
    std::function<void(int errorId, const std::string& errorMessage)> OnSMSError;
    std::function<void(const std::string& reference)> OnSentSMS;
    std::function<void(const std::string& mem, const std::string& reference)> OnNotifySMS;
    std::function<void(const std::string& header, const std::string& messageBody)> OnReceiveSMS;
    // Host hooks: the polling period in ms at each connect; a message posted.
    std::function<void(int periodMs)> StartPollingTimer;
    std::function<void()> OnPost;

    // The connect sequence; IsOpen tells whether it succeeded.
    void Open() override;
    // Closes the port when open and then fires OnDisconnect.
    void Close() override;
    // The reply reader: a complete reply, its unsolicited codes cut out and
    // queued, errors kept.
    void ReadAvailable(std::string& reply) override;

    void Reconnect();
    // Writes the command and reads its reply; true when the reply is complete
    // and reports no error.
    bool SendCommand(std::string_view command, std::string& reply);
    void SendSMS(std::string_view destination, std::string_view message, std::string& reply);
    // 0 ready, the "+CPAS: " status otherwise; -1 when the reply has none.
    int GetActivityStatus();
    // Sleeps for the time `count` characters take at the port's speed.
    void WaitChars(int count);

    // One tick of the polling timer.
    void PollingTick();
    // Hands on the posted notifications (re-posting them while busy).
    void ProcessMessages();
    bool HasPostedMessages() const { return !FPosted.empty(); }

private:
    bool Command(std::string_view command, std::string& reply);
    // A command whose failure the caller reports: the errors it kept are dropped.
    bool QuietCommand(std::string_view command, std::string& reply);
    static int ActivityStatus(std::string_view reply);
    void Report(int code, const std::string& text);
    void ReportKept();
    void FailConnect(int code, const std::string& text);
    bool WaitPrompt();
    void WaitNotBusy();
    void Post(int message);
    void KeepSmsError(int code) {
        if (code != 0) FSmsError = code;
    }

    TSmsClock& FClock;
    bool FDirectForward = false;
    bool FBusy = false;
    bool FTimedOut = false;
    int FSmsError = 0;
    std::string FCmeError;
    std::deque<std::string> FNotified, FSent, FReceived;
    std::deque<int> FPosted;
};

// The message with its control characters other than line breaks taken out.
std::string CleanSmsMessage(std::string_view message);
// Whether a number is an optional "+" followed by at least one digit.
bool IsDialableNumber(std::string_view number);

}  // namespace vesora::comms
