// The file dialog of the notes windows.
#include "modules/notes/file_choice.h"

#include <QFileDialog>
#include <filesystem>

#include "foundation/message_boxes.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

// Sets up the caller's dialog, runs it through the dialog service, then checks the answer itself:
// opening needs a regular file, and saving over an existing one needs a yes. The remembered folder
// is read before the dialog runs and written only once those checks have passed, so a cancelled or
// refused choice leaves it as it was.
std::string ChooseFile(QFileDialog& dialog, bool save, packed::Path<255>& lastFolder,
                       const std::string& fallbackFolder, const std::string& questionTitle) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Replacing a file is asked below, through the boxes a test answers.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save) dialog.setFileMode(QFileDialog::ExistingFile);
    // Passed to each disk test below so that a file system error is not thrown; it reads as "not a
    // directory", "not a file" or "does not exist".
    std::error_code ec;
    const std::string folder = lastFolder.Get();
    const std::string start = !folder.empty() && std::filesystem::is_directory(folder, ec) ? folder : fallbackFolder;
    if (!start.empty()) dialog.setDirectory(QString::fromStdString(start));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const std::string path = dialog.selectedFiles().front().toStdString();
    if (!save && !std::filesystem::is_regular_file(path, ec)) return {};
    if (save && std::filesystem::exists(path, ec) &&
        !Avisos::AskQuestion(questionTitle, "Le fichier " + path + " existe déjà.\r\rVoulez-vous le remplacer ?", true,
                             Avisos::mkConfirmation, Avisos::bsYesNo))
        return {};
    try {
        lastFolder.Set(std::filesystem::path(path).parent_path().string());
    } catch (const EPathTooLong&) {
        // A folder too long to remember is simply not remembered.
    }
    return path;
}

}  // namespace vesora::notes
