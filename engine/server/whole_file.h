// Files the server replaces as a whole: the new contents go to a temporary
// file beside the target (mode 0600, created exclusively), are flushed to the
// disk, and only then take the target's name in one rename. Until that rename
// the old file is intact; after it the new one is complete. A pending file
// that is never committed is deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesora {

// Called before each step ("<name>-write", "<name>-sync", "<name>-rename");
// a throw makes that step fail. Tests inject failures through it.
using TFileStepHook = std::function<void(std::string_view step)>;

class TPendingFile {
public:
    // Writes and flushes the temporary file; raises EDatabaseError on failure
    // (nothing is then left behind).
    TPendingFile(std::string target, const std::vector<uint8_t>& contents, std::string stepName = "file",
                 TFileStepHook hook = {});
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Renames the temporary file over the target and flushes the directory.
    void Commit();

private:
    void Step(std::string_view what);

    std::string Target;
    std::string Temporary;
    std::string StepName;
    TFileStepHook Hook;
};

// The whole file; EDatabaseError when it cannot be read or is longer than maxSize.
std::vector<uint8_t> ReadWholeFile(const std::string& path, std::size_t maxSize);

// Creates the file with the contents (mode 0600) only when no file of that
// name exists; never replaces one. False when the name exists; EDatabaseError
// on any other failure (nothing is then left behind).
bool CreateWholeFileOnce(const std::string& path, const std::vector<uint8_t>& contents);

}  // namespace vesora
