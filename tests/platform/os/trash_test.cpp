// The user's trash: contents kept, the origin recorded, names never reused,
// and nothing lost when an item cannot be moved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/trash.h"

namespace vesora::os {
namespace {
namespace fs = std::filesystem;

// Moves files and folders into a trash kept under a temporary directory and checks what lands
// there. The fixture points XDG_DATA_HOME into that directory before each test and puts the old
// value back afterwards, so the user's own trash is not touched. The tests then read the stored
// contents and the matching info entries straight from disk.
std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vesora_trash_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied because the text getenv returns may not survive the setenv below. An
        // unset variable is kept apart from an empty one, so TearDown can restore either state.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::optional<std::string> saved_;
};

TEST_F(TrashTest, ItemsKeepTheirContentsAndOrigin) {
    fs::create_directories(dir_ / "docs" / "sub");
    std::ofstream(dir_ / "docs" / "lettre été.txt") << "first";
    std::ofstream(dir_ / "docs" / "sub" / "inner") << "inner";
    const fs::path trash = dir_ / "data" / "Trash";
    EXPECT_EQ(UserTrashFolder(), trash.string());

    ASSERT_TRUE(MoveToTrash((dir_ / "docs" / "lettre été.txt").string()));
    EXPECT_FALSE(fs::exists(dir_ / "docs" / "lettre été.txt"));
    EXPECT_EQ(Read(trash / "files" / "lettre été.txt"), "first");
    const std::string info = Read(trash / "info" / "lettre été.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The path is percent-encoded byte by byte: the space becomes %20 and each é, two bytes in
    // UTF-8, becomes %C3%A9.
    EXPECT_NE(info.find("/docs/lettre%20%C3%A9t%C3%A9.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // The same name again gets its own entry; the first stays.
    std::ofstream(dir_ / "docs" / "lettre été.txt") << "second";
    ASSERT_TRUE(MoveToTrash((dir_ / "docs" / "lettre été.txt").string()));
    EXPECT_EQ(Read(trash / "files" / "lettre été.txt"), "first");
    // The suffix goes after the whole name, extension included, and the info entry takes the same
    // one, so the two stay paired.
    EXPECT_EQ(Read(trash / "files" / "lettre été.txt.2"), "second");
    EXPECT_TRUE(fs::exists(trash / "info" / "lettre été.txt.2.trashinfo"));

    ASSERT_TRUE(MoveToTrash((dir_ / "docs" / "sub").string()));
    EXPECT_EQ(Read(trash / "files" / "sub" / "inner"), "inner");
}

TEST_F(TrashTest, AnItemThatCannotMoveStaysWhereItWas) {
    std::string error;
    EXPECT_FALSE(MoveToTrash((dir_ / "missing").string(), &error));
    EXPECT_FALSE(error.empty());
    // A trash that cannot be made (its place is taken by a file).
    std::ofstream(dir_ / "kept") << "kept";
    std::ofstream(dir_ / "blocker") << "";
    // The data directory is now a regular file, so no trash folder can be created beneath it and
    // the move has to fail.
    setenv("XDG_DATA_HOME", (dir_ / "blocker").c_str(), 1);
    EXPECT_FALSE(MoveToTrash((dir_ / "kept").string(), &error));
    EXPECT_EQ(Read(dir_ / "kept"), "kept");
}

}  // namespace
}  // namespace vesora::os
