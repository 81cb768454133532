// The autostart entries: the program's path in the Exec key escaped as
// desktop entries require, the whole entry accepted by desktop-file-validate
// for a path with a blank, a "%" and quotes, written whole, and the start
// option writing or removing it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "app/autostart.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using testing::ReadFile;
using testing::TScopedEnv;
using testing::TTempFolder;

TEST(Autostart, TheProgramPathIsEscapedForTheExecKey) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/vesora", "/usr/bin/vesora"},
        {"/opt/Mes programmes/vesora", "\"/opt/Mes programmes/vesora\""},
        {"/opt/100%/vesora", "/opt/100%%/vesora"},
        {"/opt/a b/50%/vesora", "\"/opt/a b/50%%/vesora\""},
        {"/opt/\"dit\"/vesora", "\"/opt/\\\\\"dit\\\\\"/vesora\""},
        {"/opt/$HOME/vesora", "\"/opt/\\\\$HOME/vesora\""},
        {"/opt/back\\slash/vesora", "\"/opt/back\\\\\\\\slash/vesora\""},
        {"/opt/l'appli/vesora", "\"/opt/l'appli/vesora\""},
    };
    for (const Case& c : cases) EXPECT_EQ(TAutostart::ExecArgument(c.path), c.exec) << c.path;
}

TEST(Autostart, AnEntryForAPathWithABlankAndAPercentPassesTheValidator) {
    TTempFolder folder;
    for (const char* path : {"/opt/Mes programmes 100%/vesora", "/opt/\"x\" $y/vesora", "/usr/bin/vesora"}) {
        const std::string file = folder / "vesora.desktop";
        TAutostart::WriteEntry(file, path);
        const std::string command = "desktop-file-validate '" + file + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << path << "\n" << output << ReadFile(file);
        EXPECT_EQ(output, "") << path;
        EXPECT_NE(ReadFile(file).find("Exec=" + TAutostart::ExecArgument(path) + "\n"), std::string::npos);
        // Written whole: no temporary file is left beside it, and only its owner reads it.
        EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST(Autostart, TheStartOptionWritesOrRemovesTheEntryAndTheNextStartRemovesTheOnceEntry) {
    TTempFolder folder;
    TScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    EXPECT_EQ(TAutostart::RunEntryPath(), folder / "autostart/vesora.desktop");
    TAutostart::Apply(1);
    EXPECT_TRUE(std::filesystem::exists(TAutostart::RunEntryPath()));
    TAutostart::Apply(2);
    EXPECT_FALSE(std::filesystem::exists(TAutostart::RunEntryPath()));
    TAutostart::Apply(0);  // nothing to remove
    TAutostart::WriteRunOnce();
    EXPECT_TRUE(std::filesystem::exists(TAutostart::RunOnceEntryPath()));
    TAutostart::RemoveRunOnce();
    EXPECT_FALSE(std::filesystem::exists(TAutostart::RunOnceEntryPath()));
}


}  // namespace
}  // namespace vesora
