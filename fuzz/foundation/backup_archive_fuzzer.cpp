// Restores any bytes as an archive into a scratch folder: the reader must
// refuse what is malformed with an archive error (or, for the header, its
// exception), never read outside its buffers, and never aim a file outside
// the destination. The first byte chooses the password and the path mode.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/backup_file.h"
#include "platform/os/exceptions.h"

namespace {

class TSilentBoxes : public vesora::Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {}
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override {
        return false;
    }
};

const std::string& Scratch() {
    static const std::string folder = [] {
        char name[] = "/tmp/vesora_fuzz_XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return -1;
    const std::string archive = Scratch() + "/in.bck", dest = Scratch() + "/dest/";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

    TSilentBoxes boxes;
    vesora::TBackupFile backup(boxes);
    backup.Password = data[0] & 1 ? "fuzz key" : "";
    backup.RestoreFullPath = data[0] & 2;
    backup.RestoreMode = vesora::rmAll;
    backup.OnNeedDisk = [](vesora::TBackupFile&, std::uint16_t, bool& go) { go = false; };
    backup.OnRestoreFile = [&](vesora::TBackupFile&, std::string& name, std::int32_t, bool&) {
        if (name.compare(0, dest.size(), dest) != 0 || name.find("/../") != std::string::npos) std::abort();
    };
    try {
        backup.Restore(archive, dest);
    } catch (const vesora::Exception&) {
    }
    std::vector<std::string> ids;
    backup.ReadArchiveHeader(archive, &ids);

    std::error_code ec;
    std::filesystem::remove_all(dest, ec);
    return 0;
}
