/*
 * Prepares targets and folders for the shell object the caller passes in, and turns the outcome of
 * opening a freshly written file into a message. Documents and programs go through ShellTarget,
 * which decides whether the text is a mail address; written files bypass it. No state is kept
 * here: which programs run under a window class is asked of the shell each time.
 */
#include "foundation/shell_utils.h"

#include <filesystem>

#include "foundation/message_boxes.h"
#include "foundation/text_utils.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora::UtilSistema {
namespace {

// rfind from position 0 can match only at the start, so the rest of the text is not searched.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The text the shell is given: mail addresses get their scheme.
std::string ShellTarget(const std::string& target) {
    // The trimmed upper-case copy serves only to recognise the scheme; the target is passed on
    // with its own case and spacing.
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
    // Without a class there is nothing to look up, so lookForWindow has no effect.
    if (windowClass.empty()) return ShellOpen(shell, program, parameters, folder);
    // This comes before the test for an empty program, so a caller can ask for a running program
    // without naming one.
    if (lookForWindow && shell.IsRunning(windowClass)) return true;
    if (program.empty()) return false;
    return shell.Start(windowClass, ShellTarget(program), parameters, NativeDelimiters(folder));
}

bool CloseWindowByClass(os::TShell& shell, const std::string& windowClass, const std::string& /*windowTitle*/) {
    return shell.Quit(windowClass);
}

TWrittenFileNotice OpenWrittenFile(os::TShell* shell, const std::string& path) {
    std::error_code ec;
    // The error code overload does not throw; a path that cannot be examined is reported as not
    // created.
    if (!std::filesystem::exists(path, ec)) return {"Le fichier n'a pas été créé :\r" + path, true};
    // A path is never a mail address, whatever it holds.
    if (shell == nullptr || shell->OpenWrittenFile(path)) return {"Le fichier a été enregistré :\r" + path, false};
    return {"Le fichier a été enregistré :\r" + path + "\r\rAucun programme n'a pu l'ouvrir.", true};
}

void OpenWrittenFileAndTell(os::TShell* shell, const std::string& path) {
    const TWrittenFileNotice notice = OpenWrittenFile(shell, path);
    Avisos::ShowMessageBox("", notice.Message, notice.Warning ? Avisos::mkWarning : Avisos::mkInformation);
}

}  // namespace vesora::UtilSistema
