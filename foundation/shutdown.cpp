// Shutdown requests, system error texts and free resources.
#include "foundation/shutdown.h"

#include <cerrno>
#include <cstring>

namespace vesora {

void Apagar_Windows(int kind, bool force, os::TPower& power) {
    // LogOff is set beforehand, so a kind such as 3 or -1 passes through default with it
    // unchanged.
    os::TPowerAction action = os::TPowerAction::LogOff;
    switch (kind) {
        case 0: action = os::TPowerAction::Shutdown; break;
        case 1: action = os::TPowerAction::PowerOff; break;
        case 2: action = os::TPowerAction::Restart; break;
        default: break;
    }
    power.Request(action, force);
}

}  // namespace vesora

namespace vesora::UtilSistema {

std::string GetSystemErrorText() {
    // errno is overwritten by later library calls, so this must be called directly after the one
    // that failed.
    std::string text = std::strerror(errno);
    if (text.size() > 512) text.resize(512);
    return text;
}

}  // namespace vesora::UtilSistema

namespace vesora::RecursosWindows {

int GetFreeResources(int) { return -1; }

// GetFreeResources is not consulted: its -1 would compare as below any positive threshold.
bool LowResources(int) { return false; }

}  // namespace vesora::RecursosWindows
