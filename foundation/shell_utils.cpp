#include "foundation/shell_utils.h"

#include "foundation/text_utils.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora::UtilSistema {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The text the shell is given: mail addresses get their scheme.
std::string ShellTarget(const std::string& target) {
    const std::string upper = AsciiUpper(Trim(target));
    if (target.find('@') != std::string::npos && !StartsWith(upper, "HTTP://") && !StartsWith(upper, "HTTPS://") &&
        !StartsWith(upper, "FTP://") && !StartsWith(upper, "MAILTO:"))
        return "mailto:" + target;
    return target;
}

}  // namespace

bool ShellOpen(os::TShell& shell, const std::string& target, const std::string& parameters,
               const std::string& folder) {
    if (target.empty()) return false;
    return shell.Open(ShellTarget(target), parameters, NativeDelimiters(folder));
}

bool RunOrActivateProgram(os::TShell& shell, const std::string& program, const std::string& parameters,
                          const std::string& folder, bool lookForWindow, const std::string& windowClass) {
    if (windowClass.empty()) return ShellOpen(shell, program, parameters, folder);
    if (lookForWindow && shell.IsRunning(windowClass)) return true;
    if (program.empty()) return false;
    return shell.Start(windowClass, ShellTarget(program), parameters, NativeDelimiters(folder));
}

bool CloseWindowByClass(os::TShell& shell, const std::string& windowClass, const std::string& /*windowTitle*/) {
    return shell.Quit(windowClass);
}

}  // namespace vesora::UtilSistema
