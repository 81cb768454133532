// Sending composed messages to an SMTP server.
//
// TSmtpTransport is what the bulk e-mail run needs of a server: connect once,
// send messages, disconnect. A message counts as sent only on the server's
// final 250 after its data. TCurlSmtpTransport speaks SMTP through libcurl:
// EHLO (HELO when the server refuses it), STARTTLS when the server offers it,
// smtps:// on port 465, AUTH only with a non-blank password, the time-out as
// the server's response time-out. Neither the password nor the SMTP dialogue
// is ever written to a log; the replies are read in memory only, to name
// what the server refused and why.
//
// A session is used only while every exchange on it went as expected: after
// a failure or a time-out a late reply could still be on its way and would
// be read as the answer to the next command, so the connection is dropped
// and the next message opens a new one.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesora {

// A recipient the server refused, with its reply ("550 5.1.1 Unknown user").
struct TSmtpRefusal {
    std::string Address;
    std::string Reason;
};

// What became of one message.
struct TSmtpSendResult {
    // The server's final 250: the message is with it for every recipient not
    // refused.
    bool Sent = false;
    // The whole message went out but its final reply never came (the
    // connection dropped or the time-out passed): the server may have stored
    // it, so it must not be sent again as if it had failed.
    bool MaybeSent = false;
    // Why it was not sent: the server's reply (code and text) when it gave
    // one, else the connection's failure.
    std::string Reason;
    std::vector<TSmtpRefusal> Refused;
};

class TSmtpTransport {
public:
    virtual ~TSmtpTransport() = default;
    // Opens the connection and greets the server; false when it cannot be
    // reached or refuses the session.
    virtual bool Connect() = 0;
    virtual bool Connected() const = 0;
    // Sends one message to the recipients (usable addresses only), opening a
    // new session first when the last one was dropped. Recipients the server
    // refuses are left out; the message goes to the others.
    virtual TSmtpSendResult Send(const std::string& from, const std::vector<std::string>& recipients,
                                 const std::string& message) = 0;
    // Ends the session (QUIT); failures are ignored.
    virtual void Disconnect() = 0;
};

struct TSmtpSettings {
    std::string Host;
    int Port = 25;
    std::string User;
    std::string Password;
    int TimeoutSeconds = 20;
};

class TCurlSmtpTransport final : public TSmtpTransport {
public:
    explicit TCurlSmtpTransport(TSmtpSettings settings);
    ~TCurlSmtpTransport() override;
    TCurlSmtpTransport(const TCurlSmtpTransport&) = delete;
    TCurlSmtpTransport& operator=(const TCurlSmtpTransport&) = delete;

    bool Connect() override;
    bool Connected() const override;
    TSmtpSendResult Send(const std::string& from, const std::vector<std::string>& recipients,
                         const std::string& message) override;
    void Disconnect() override;

    // The URL the settings give ("smtp://host:port", smtps:// for 465).
    static std::string ServerUrl(const TSmtpSettings& settings);

private:
    void ApplySettings();
    // Drops the session without a word to the server: after a failure its
    // replies can no longer be trusted to answer our commands.
    void Drop();

    TSmtpSettings settings_;
    void* curl_ = nullptr;
    bool connected_ = false;
    std::string connectFailure_;
};

}  // namespace vesora
