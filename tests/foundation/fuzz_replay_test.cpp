// Replays the inputs the fuzzers of the three readers kept: each must be
// refused with its reader's error or read cleanly, without a sanitizer report,
// and no archive may put a file outside the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/backup_file.h"
#include "foundation/lzrw1kh.h"
#include "foundation/lzw_codec.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

using namespace testing;

std::vector<std::string> Inputs(const std::string& reader) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(TestDataDir() + "/fuzz/" + reader))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzReplay, Lzrw1khChunks) {
    const auto inputs = Inputs("lzrw1kh");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        const std::string bytes = ReadFile(path);
        const std::vector<std::uint8_t> chunk(bytes.begin(), bytes.end());
        std::vector<std::uint8_t> out(LZRW1KH::kMaxChunk);
        try {
            LZRW1KH::Decompress(chunk.data(), out.data(), chunk.size(), out.size());
        } catch (const LZRW1KH::ELzrw1KHCompressor&) {
        }
    }
}

TEST(FuzzReplay, LzwStreams) {
    const auto inputs = Inputs("lzw");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        const std::string bytes = ReadFile(path);
        std::vector<std::uint8_t> out, again, back;
        try {
            Compresion::Decompress(bytes.data(), bytes.size(), out);
        } catch (const Compresion::ECompresion&) {
            continue;
        }
        Compresion::Compress(out.data(), out.size(), again);
        Compresion::Decompress(again.data(), again.size(), back);
        EXPECT_EQ(back, out) << path;
    }
}

// The first byte of an input chooses the password (bit 0) and the full-path
// restore (bit 1); the rest is the archive.
TEST(FuzzReplay, BackupArchives) {
    const auto inputs = Inputs("backup_archive");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : inputs) {
        SCOPED_TRACE(path);
        const std::string bytes = ReadFile(path);
        if (bytes.empty()) continue;
        TTempFolder scratch;
        const std::string archive = scratch.Write("in.bck", bytes.substr(1));
        const std::string dest = scratch / "dest/";
        TScriptedBoxes boxes;
        boxes.Answers.assign(1000, false);
        TBackupFile backup(boxes);
        backup.Password = bytes[0] & 1 ? "fuzz key" : "";
        backup.RestoreFullPath = bytes[0] & 2;
        try {
            backup.Restore(archive, dest);
        } catch (const Exception&) {
        }
        std::vector<std::string> ids;
        backup.ReadArchiveHeader(archive, &ids);
        for (const auto& e : std::filesystem::recursive_directory_iterator(scratch.Path())) {
            const std::string name = e.path();
            EXPECT_TRUE(name == archive || name.rfind(scratch / "dest", 0) == 0) << name;
        }
    }
}

}  // namespace
}  // namespace vesora
