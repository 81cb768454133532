// Sending composed messages to an SMTP server.
//
// TSmtpTransport is what the bulk e-mail run needs of a server: connect once,
// send messages over that connection, disconnect. A message counts as sent
// only on the server's final 250 after its data. TCurlSmtpTransport speaks
// SMTP through libcurl: EHLO (HELO when the server refuses it), STARTTLS when
// the server offers it, smtps:// on port 465, AUTH only with a non-blank
// password, the time-out as the server's response time-out, and one
// connection for the whole run. Neither the password nor the SMTP dialogue is
// ever written to a log.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesora {

class TSmtpTransport {
public:
    virtual ~TSmtpTransport() = default;
    // Opens the connection and greets the server; false when it cannot be
    // reached or refuses the session.
    virtual bool Connect() = 0;
    virtual bool Connected() const = 0;
    // Sends one message to the recipients (usable addresses only). True when
    // the server accepted it; otherwise false with the server's or the
    // library's reason.
    virtual bool Send(const std::string& from, const std::vector<std::string>& recipients,
                      const std::string& message, std::string& reason) = 0;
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
    bool Send(const std::string& from, const std::vector<std::string>& recipients, const std::string& message,
              std::string& reason) override;
    void Disconnect() override;

    // The URL the settings give ("smtp://host:port", smtps:// for 465).
    static std::string ServerUrl(const TSmtpSettings& settings);

private:
    void ApplySettings();

    TSmtpSettings settings_;
    void* curl_ = nullptr;
    bool connected_ = false;
};

}  // namespace vesora
