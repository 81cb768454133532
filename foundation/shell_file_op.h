// Copying and deleting a list of files and folders as one operation. The
// sources form a sorted list without duplicates (compared without case),
// emptied after every operation. Nothing here asks the user: where an answer
// would be needed (replacing a file without NoConfirmation, making a missing
// destination folder without AutoMakeDir or NoConfirmation) the operation
// fails and leaves what exists untouched.
#pragma once

#include <string>
#include <vector>

namespace vesora {

class TShellFileOp {
public:
    enum class TOperation { Copy, Delete };

    // Folders among the sources are left alone.
    bool FilesOnly = false;
    // Existing targets are replaced and missing destination folders made.
    bool NoConfirmation = false;
    // Missing destination folders are made.
    bool AutoMakeDir = false;
    // A copy onto an existing name gets a new name ("name - Copie.ext").
    bool RenameOnCollision = false;

    void AddFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& Sources() const { return sources_; }

    // Copies the sources into destination (a folder; a single file source
    // may also be copied to a new file name). true when all were copied.
    bool CopyFiles(const std::string& destination);
    // Deletes the sources for good.
    bool DeleteFiles();
    // Moves the sources to the user's trash.
    bool RecycleFiles();
    // false when there are no sources or any of them failed.
    bool Execute(TOperation operation);

private:
    bool CopyOne(const std::string& source, const std::string& target);
    bool DeleteOne(const std::string& source);

    std::vector<std::string> sources_;
    std::string destination_;
    bool allowUndo_ = false;
};

}  // namespace vesora
