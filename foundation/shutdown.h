// Ending the session or the computer's run when an alarm asks for it, the
// system's text for the last error, and the free system resources, which
// only the old 16-bit Windows family could run short of.
#pragma once

#include <string>

#include "platform/os/power.h"

namespace vesora {

// kind: 0 shut down, 1 shut down and power off, 2 restart, any other log
// off. force: programs that asked to delay the end are not waited for.
// Failures are not reported; the request is made in every case.
void Apagar_Windows(int kind, bool force, os::TPower& power = os::CurrentPower());

}  // namespace vesora

namespace vesora::UtilSistema {

// The system's message for the calling thread's last error (at most 512 characters).
std::string GetSystemErrorText();

}  // namespace vesora::UtilSistema

namespace vesora::RecursosWindows {

// Free-resource kinds: 0 system, 1 graphics, 2 user interface.
// No system this program runs on reports them: always -1.
int GetFreeResources(int kind);
// Always false: resources never run short here.
bool LowResources(int threshold);

}  // namespace vesora::RecursosWindows
