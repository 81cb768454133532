// Power requests through the service manager.
#include "platform/os/power.h"

#include <cstdlib>

#include "platform/os/child_process.h"

namespace vesora::os {
namespace {

// Returns a reference to the pointer itself, so that InstallPower can assign through it.
TPower*& Installed() {
    static TPower* power = nullptr;
    return power;
}

}  // namespace

// The environment's values come in as parameters, so the choice depends on nothing else. Restart
// with force gives "systemctl reboot --ignore-inhibitors".
std::optional<TPowerCommand> PowerCommand(TPowerAction action, bool force, const char* session, const char* user) {
    TPowerCommand command{"systemctl", {}};
    switch (action) {
        // A plain halt would leave the machine on: both ask for power-off.
        case TPowerAction::Shutdown:
        case TPowerAction::PowerOff: command.Arguments = {"poweroff"}; break;
        case TPowerAction::Restart: command.Arguments = {"reboot"}; break;
        case TPowerAction::LogOff:
            command.Program = "loginctl";
            // Null is tested before the first character is read; an empty value counts as missing.
            if (session && *session)
                command.Arguments = {"terminate-session", session};
            else if (user && *user)
                command.Arguments = {"terminate-user", user};
            else
                return std::nullopt;
            break;
    }
    if (force && action != TPowerAction::LogOff) command.Arguments.push_back("--ignore-inhibitors");
    return command;
}

bool TSystemPower::Request(TPowerAction action, bool force) {
    const auto command = PowerCommand(action, force, std::getenv("XDG_SESSION_ID"), std::getenv("USER"));
    if (!command) return false;
    TChildProcess child;
    if (!child.Start(command->Program, command->Arguments, "")) return false;
    // Blocks until the command ends; any result but 0 counts as a refused request.
    return child.Wait() == 0;
}

TPower& CurrentPower() {
    static TSystemPower system;
    // Chosen anew at each call, so a reference taken before InstallPower still names the earlier
    // object.
    return Installed() ? *Installed() : system;
}

void InstallPower(TPower* power) { Installed() = power; }

}  // namespace vesora::os
