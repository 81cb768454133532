// Power requests through the service manager.
#include "platform/os/power.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/child_process.h"

namespace vesora::os {
namespace {

TPower*& Installed() {
    static TPower* power = nullptr;
    return power;
}

}  // namespace

bool TSystemPower::Request(TPowerAction action, bool force) {
    std::string program = "systemctl";
    std::vector<std::string> arguments;
    switch (action) {
        // A plain halt would leave the machine on: both ask for power-off.
        case TPowerAction::Shutdown:
        case TPowerAction::PowerOff: arguments = {"poweroff"}; break;
        case TPowerAction::Restart: arguments = {"reboot"}; break;
        case TPowerAction::LogOff: {
            program = "loginctl";
            const char* session = std::getenv("XDG_SESSION_ID");
            const char* user = std::getenv("USER");
            if (session && *session)
                arguments = {"terminate-session", session};
            else if (user && *user)
                arguments = {"terminate-user", user};
            else
                return false;
            break;
        }
    }
    if (force && action != TPowerAction::LogOff) arguments.push_back("--ignore-inhibitors");
    TChildProcess child;
    if (!child.Start(program, arguments, "")) return false;
    return child.Wait() == 0;
}

TPower& CurrentPower() {
    static TSystemPower system;
    return Installed() ? *Installed() : system;
}

void InstallPower(TPower* power) { Installed() = power; }

}  // namespace vesora::os
