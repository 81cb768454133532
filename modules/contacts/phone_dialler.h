// The telephone dialler: it asks the desktop's telephone handler to place a
// voice call by handing it a "tel:" address through xdg-open, which passes it
// to the program registered for x-scheme-handler/tel. The handler only
// accepts or refuses the request; the call itself is its business. Every
// failure ends in the "Marqueur de Téléphone" box and the caller carries on.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "foundation/options/common_routines.h"
#include "platform/os/child_process.h"

namespace vesora {

// Hands an address to the desktop's handler for its scheme and reports what
// it answered.
class TSchemeHandler {
public:
    enum class TAnswer { Accepted, Refused, Missing };
    virtual ~TSchemeHandler() = default;
    virtual TAnswer Open(const std::string& uri) = 0;
    // Ends the handlers that earlier requests left running.
    virtual void CloseOpened() {}
};

// xdg-open, run without a shell with the address as its one argument. Its
// exit status is the answer, awaited at most `patience`: a handler still
// busy after that has taken the request and is kept until it ends or is
// closed. A program missing on PATH is Missing; any exit status but 0 is
// Refused.
class TXdgOpenHandler final : public TSchemeHandler {
public:
    explicit TXdgOpenHandler(std::string program = "xdg-open",
                             std::chrono::milliseconds patience = std::chrono::seconds(5))
        : program_(std::move(program)), patience_(patience) {}
    ~TXdgOpenHandler() override;
    TAnswer Open(const std::string& uri) override;
    // Asks each opener still running, with the programs it started in the
    // foreground (the handler of the call), to end; one that has not ended
    // after a second is killed. A handler that passed the call on to a
    // desktop application and returned has nothing left here.
    void CloseOpened() override;

private:
    std::string program_;
    std::chrono::milliseconds patience_;
    std::vector<os::TChildProcess> running_;
};

class TTapiDialer final : public Comun::TPhoneDialler {
public:
    // The handler is borrowed and must outlive the dialler.
    explicit TTapiDialer(TSchemeHandler& handler) : handler_(handler) {}

    // The number as given (blanks, dots and other signs included) and the
    // name of who is called.
    std::string PhoneNumber;
    std::string PartyToCall;

    // Places the call the two properties describe. Never raises: a number
    // without a digit, a refused request and a missing opener each show
    // their box.
    void DialTelefono();
    // Comun::TPhoneDialler: sets both properties, then dials.
    void DialTelefono(const std::string& party, const std::string& number) override;
    // Closes the handlers still running for earlier calls.
    void CerrarMarcador() override { handler_.CloseOpened(); }

private:
    TSchemeHandler& handler_;
};

}  // namespace vesora
