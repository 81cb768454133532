// Scratch folders of the benchmarks: made under $TMPDIR (else /tmp) and
// removed when the process ends normally, also by a fixture that is never
// destroyed. A fixture that holds windows and the application cannot be
// destroyed at exit: the toolkit's own statics made after it are gone by
// then, so it is left alone and its folder goes by this list.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vesora::bench {

// A fresh folder named prefix_XXXXXX, removed at exit.
inline std::string ScratchFolder(const std::string& prefix) {
    static struct TRemovedAtExit {
        std::vector<std::string> Folders;
        ~TRemovedAtExit() {
            for (const std::string& folder : Folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        }
    } removed;
    const char* temporary = std::getenv("TMPDIR");
    std::string name = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/" + prefix +
                       "_XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no scratch folder");
    removed.Folders.push_back(name);
    return name;
}

}  // namespace vesora::bench
