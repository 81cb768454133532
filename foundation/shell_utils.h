// Opening documents and addresses and starting other programs through the
// shell (platform/os/shell.h). A text holding "@" without a web or FTP scheme
// is a mail address and is opened as "mailto:". Programs started for a window
// class are tracked under that class: a second request while one runs starts
// nothing, and shutdown asks them to quit.
#pragma once

#include <string>

#include "platform/os/shell.h"

namespace vesora::UtilSistema {

// Nothing for an empty target; false when nothing could be started.
bool ShellOpen(os::TShell& shell, const std::string& target, const std::string& parameters = "",
               const std::string& folder = "");
// With a window class, lookForWindow set and a program of that class running,
// nothing is started (the program stays as it is) and the result is true;
// otherwise program is started, tracked under the class when there is one.
bool RunOrActivateProgram(os::TShell& shell, const std::string& program, const std::string& parameters,
                          const std::string& folder, bool lookForWindow, const std::string& windowClass);
// Asks the first program started under windowClass (any, when it is empty) to
// quit. Only programs the system started are known; the title is not matched.
bool CloseWindowByClass(os::TShell& shell, const std::string& windowClass, const std::string& windowTitle = "");

// A file the program has just written (a report's PDF, a grid's export, a
// document's PDF) goes to the desktop's opener when there is a shell. The
// result is what the user is told: where the file lies, and that no program
// could open it when the opener did not start or gave up at once; a warning
// when the file is not there.
struct TWrittenFileNotice {
    std::string Message;
    bool Warning = false;
};
TWrittenFileNotice OpenWrittenFile(os::TShell* shell, const std::string& path);
// The same, the notice shown in a box.
void OpenWrittenFileAndTell(os::TShell* shell, const std::string& path);

}  // namespace vesora::UtilSistema
