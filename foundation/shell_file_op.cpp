/*
 * Collects source paths in a sorted list, then copies, deletes or trashes them in one run.
 * CopyFiles, DeleteFiles and RecycleFiles only set the destination or the undo flag and hand over
 * to Execute, which takes the list away and calls CopyOne or DeleteOne for each source. A source
 * that fails does not stop the others; it only turns the overall result false. The option flags
 * are read during the run, so they must be set before it starts.
 */
#include "foundation/shell_file_op.h"

#include <algorithm>
#include <filesystem>

#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "platform/os/native_path.h"
#include "platform/os/trash.h"

namespace vesora {
namespace fs = std::filesystem;
namespace {

bool LessNoCase(const std::string& a, const std::string& b) {
    const std::string la = UtilSistema::AsciiLower(a), lb = UtilSistema::AsciiLower(b);
    // Names equal but for case are ordered by their exact bytes, which keeps this a strict order
    // for the binary search in AddFiles.
    return la != lb ? la < lb : a < b;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return UtilSistema::AsciiLower(a) == UtilSistema::AsciiLower(b); }

bool Exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    return fs::exists(fs::symlink_status(p, ec));
}

// "name - Copie.ext", then "name - Copie (2).ext" ...
fs::path CollisionName(const fs::path& target) {
    const fs::path folder = target.parent_path();
    // Only the last extension is split off: "archive.tar.gz" becomes "archive.tar - Copie.gz".
    const std::string stem = target.stem().string();
    const std::string ext = target.extension().string();
    fs::path candidate = folder / (stem + " - Copie" + ext);
    for (int n = 2; Exists(candidate); ++n) candidate = folder / (stem + " - Copie (" + std::to_string(n) + ")" + ext);
    return candidate;
}

}  // namespace

void TShellFileOp::AddFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // A case variant can sit on either side of the insertion point: with "b.txt" listed,
        // "B.TXT" lands on it, while with "B.TXT" listed, "b.txt" lands just after it. Both
        // neighbours are therefore checked, and the spelling added first stays.
        auto at = std::lower_bound(sources_.begin(), sources_.end(), file, LessNoCase);
        if (at != sources_.end() && EqualNoCase(*at, file)) continue;
        if (at != sources_.begin() && EqualNoCase(*(at - 1), file)) continue;
        sources_.insert(at, file);
    }
}

bool TShellFileOp::CopyFiles(const std::string& destination) {
    destination_ = destination;
    allowUndo_ = false;
    return Execute(TOperation::Copy);
}

bool TShellFileOp::DeleteFiles() {
    allowUndo_ = false;
    return Execute(TOperation::Delete);
}

bool TShellFileOp::RecycleFiles() {
    allowUndo_ = true;
    return Execute(TOperation::Delete);
}

bool TShellFileOp::Execute(TOperation operation) {
    if (sources_.empty()) return false;
    std::vector<std::string> sources;
    sources.swap(sources_);  // the list is empty afterwards, whatever happens
    bool ok = true;
    if (operation == TOperation::Delete) {
        // DeleteOne stands before "&& ok" so that it still runs after an earlier failure.
        for (const std::string& source : sources) ok = DeleteOne(source) && ok;
        return ok;
    }

    const std::string destination = UtilSistema::ExpandFileName(NativeDelimiters(destination_));
    if (destination.empty()) return false;
    std::error_code ec;
    // One file copied to "/b/y.txt", where no such folder exists, takes that as its new name and
    // "/b" as the folder. With two sources, or a folder as the source, "/b/y.txt" is itself the
    // folder and each source keeps its own name below it.
    const bool intoFolder = fs::is_directory(destination, ec) || sources.size() > 1 || destination.back() == '/' ||
                            fs::is_directory(NativeDelimiters(sources.front()), ec);
    const fs::path folder = intoFolder ? fs::path(destination) : fs::path(destination).parent_path();
    if (!fs::is_directory(folder, ec)) {
        if (!AutoMakeDir && !NoConfirmation) return false;
        fs::create_directories(folder, ec);
        if (ec) return false;
    }
    for (const std::string& source : sources) {
        const fs::path from = UtilSistema::ExpandFileName(NativeDelimiters(source));
        const fs::path to = intoFolder ? folder / from.filename() : fs::path(destination);
        ok = CopyOne(from.string(), to.string()) && ok;
    }
    return ok;
}

bool TShellFileOp::CopyOne(const std::string& source, const std::string& target) {
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (ec || !fs::exists(status)) return false;
    // A skipped folder counts as success, so it does not spoil the result for the files.
    if (fs::is_directory(status) && FilesOnly) return true;
    fs::path to = target;
    if (Exists(to)) {
        // Renaming wins over replacing when both options are set. Without it, a target that is the
        // source itself is refused even under NoConfirmation.
        if (RenameOnCollision)
            to = CollisionName(to);
        else if (!NoConfirmation || fs::equivalent(source, to, ec))
            return false;
    }
    if (fs::is_directory(status)) {
        // An existing target folder is merged into: files of the same name are replaced, others
        // stay.
        fs::copy(source, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    } else {
        fs::copy_file(source, to, fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
}

bool TShellFileOp::DeleteOne(const std::string& source) {
    const std::string path = UtilSistema::ExpandFileName(NativeDelimiters(source));
    std::error_code ec;
    // The link itself is examined, not what it points to, so a link to a folder is removed as a
    // single entry, is not skipped by FilesOnly, and leaves the folder's contents alone.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return false;
    if (fs::is_directory(status) && FilesOnly) return true;
    if (allowUndo_) return os::MoveToTrash(path);
    if (fs::is_directory(status))
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    return !ec;
}

}  // namespace vesora
