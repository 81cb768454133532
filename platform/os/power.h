// Ending the user's session or the computer's run: shut down, power off,
// restart, log off. Production code uses TSystemPower, which asks the
// system's service manager; tests use TFakePower (fake_power.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesora::os {

enum class TPowerAction { Shutdown, PowerOff, Restart, LogOff };

class TPower {
public:
    virtual ~TPower() = default;
    // Asks for the action. force: inhibitors (programs that asked to delay a
    // shutdown) are ignored; the orderly stop of the system still runs.
    // false when the request could not be made.
    virtual bool Request(TPowerAction action, bool force) = 0;
};

// Through systemctl (shut down, power off, restart) and loginctl (log off).
class TSystemPower final : public TPower {
public:
    bool Request(TPowerAction action, bool force) override;
};

// The command TSystemPower runs for the action. A forced request passes the
// inhibitors by but keeps the orderly stop of the services. A log-off ends
// the session (session: XDG_SESSION_ID) or else every session of the user
// (user: USER); none when both are empty or missing.
struct TPowerCommand {
    std::string Program;
    std::vector<std::string> Arguments;
};
std::optional<TPowerCommand> PowerCommand(TPowerAction action, bool force, const char* session, const char* user);

// The program's power control: TSystemPower unless another one is installed.
TPower& CurrentPower();
// Installs power for the program (nullptr: the system's again); it must
// outlive its installation.
void InstallPower(TPower* power);

}  // namespace vesora::os
