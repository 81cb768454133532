// The POSIX shell and sound player with small scripts standing in for the
// desktop's opener, a program and a sound player: what reaches them, that no
// text is read by a command interpreter, and the tracking of started programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/child_process.h"
#include "platform/os/posix_shell.h"

namespace vesora::os {
namespace {
namespace fs = std::filesystem;

class PosixShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vesora_shell_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A script that writes its folder and arguments, one per line, to out.
    std::string RecordingScript(const std::string& name, const std::string& out) {
        return Script(name, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " + out + ".tmp\n"
                            "mv " + out + ".tmp " + out + "\n");
    }
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << body;
        chmod(path.c_str(), 0755);
        return path;
    }
    // The lines a detached script wrote, once it has written them.
    std::vector<std::string> WaitForLines(const std::string& file) {
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir_;
};

TEST_F(PosixShellTest, DocumentsAndAddressesGoToTheOpenerAsOneArgument) {
    const std::string out = dir_ + "/opened";
    TPosixShell shell(RecordingScript("opener", out));
    std::ofstream(dir_ + "/note.txt") << "text";
    std::ofstream(dir_ + "/marked.pdf") << "%PDF";
    chmod((dir_ + "/marked.pdf").c_str(), 0755);  // executable bit, but no program

    struct Case {
        std::string target, parameters;
        std::string argument;
    } cases[] = {
        {"https://vesora.test/a b?x=1;y", "", "https://vesora.test/a b?x=1;y"},
        {"mailto:ana@vesora.test", "", "mailto:ana@vesora.test"},
        {dir_ + "/note.txt", "--ignored", dir_ + "/note.txt"},
        {dir_ + "/marked.pdf", "", dir_ + "/marked.pdf"},
        {"-rf", "", "./-rf"},
        {"$(touch pwned)", "", "$(touch pwned)"},
    };
    for (const Case& c : cases) {
        fs::remove(out);
        ASSERT_TRUE(shell.Open(c.target, c.parameters, dir_)) << c.target << ": " << shell.LastError();
        const std::vector<std::string> lines = WaitForLines(out);
        EXPECT_EQ(lines, (std::vector<std::string>{dir_, c.argument})) << c.target;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
    EXPECT_FALSE(shell.Open("", "", ""));
    TPosixShell noOpener(dir_ + "/missing-opener");
    EXPECT_FALSE(noOpener.Open("https://vesora.test", "", ""));
}

TEST_F(PosixShellTest, ProgramsRunWithTheirParametersAndNoInterpreter) {
    const std::string out = dir_ + "/ran";
    const std::string program = RecordingScript("program", out);
    TPosixShell shell(dir_ + "/missing-opener");
    ASSERT_TRUE(shell.Open(program, "one \"two words\" ;touch${IFS}pwned", dir_ + "/")) << shell.LastError();
    EXPECT_EQ(WaitForLines(out), (std::vector<std::string>{dir_, "one", "two words", ";touch${IFS}pwned"}));
    EXPECT_FALSE(fs::exists(dir_ + "/pwned"));

    EXPECT_EQ(SplitCommandLine("  a  \"\" \"b c\"d "), (std::vector<std::string>{"a", "", "b cd"}));
    TChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Start("/nonexistent/program", {}, "", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(child.Start("sh", {"-c", "exit 0"}, dir_ + "/no-such-folder", &error));
}

TEST_F(PosixShellTest, StartedProgramsAreTrackedUntilTheyQuit) {
    TPosixShell shell;
    ASSERT_TRUE(shell.Start("SciCalc", "sleep", "30", "")) << shell.LastError();
    ASSERT_TRUE(shell.Start("Notepad", "sleep", "30", ""));
    EXPECT_TRUE(shell.IsRunning("SciCalc"));
    EXPECT_FALSE(shell.IsRunning("XLMAIN"));
    EXPECT_TRUE(shell.Quit("SciCalc"));
    EXPECT_FALSE(shell.IsRunning("SciCalc"));
    EXPECT_FALSE(shell.Quit("SciCalc"));
    EXPECT_TRUE(shell.Quit(""));
    EXPECT_FALSE(shell.IsRunning("Notepad"));

    // A program that ends by itself is no longer running.
    ASSERT_TRUE(shell.Start("short", "true", "", ""));
    for (int i = 0; i < 500 && shell.IsRunning("short"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(shell.IsRunning("short"));
}

// A written file is opened unless the opener gives up at once; an opener
// still at work after the watch has opened it, and one killed by a signal
// has not. A non-zero status after the watch is not seen (the opener is
// then another process's business).
TEST_F(PosixShellTest, AWrittenFileIsOpenedUnlessTheOpenerGivesUpAtOnce) {
    const std::string file = dir_ + "/report.pdf";
    std::ofstream(file) << "%PDF";
    const std::string out = dir_ + "/opened";
    struct Case {
        const char* name;
        std::string body;
        bool opened;
    } cases[] = {
        {"gives-up", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + out + "\nexit 3\n", false},
        {"opens", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + out + "\nexit 0\n", true},
        {"stays", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + out + "\nexec sleep 2\n", true},
        {"killed", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + out + "\nkill -9 $$\n", false},
    };
    for (const Case& c : cases) {
        fs::remove(out);
        TPosixShell shell(Script(c.name, c.body));
        EXPECT_EQ(shell.OpenWrittenFile(file), c.opened) << c.name << ": " << shell.LastError();
        EXPECT_EQ(WaitForLines(out), std::vector<std::string>{file}) << c.name;
        if (!c.opened) EXPECT_FALSE(shell.LastError().empty()) << c.name;
    }
    TPosixShell noOpener(dir_ + "/missing-opener");
    EXPECT_FALSE(noOpener.OpenWrittenFile(file));
    // A file marked executable that is no program fails in the exec itself.
    chmod(file.c_str(), 0755);
    std::string error;
    EXPECT_EQ(StartDetachedWatched(file, {}, "", TPosixShell::kOpenerWatch, &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST_F(PosixShellTest, ASoundPlayingIsNotInterrupted) {
    TPosixSoundPlayer player({"no-such-player", Script("player", "#!/bin/sh\nexec sleep 30\n")});
    EXPECT_TRUE(player.PlaySoundFile("alarm.wav", true));
    EXPECT_FALSE(player.PlaySoundFile("other.wav", true));
    player.StopSound();
    EXPECT_TRUE(player.PlaySoundFile("other.wav", true));
    player.StopSound();

    TPosixSoundPlayer quick({Script("quick", "#!/bin/sh\ntest -n \"$1\"\n")});
    EXPECT_TRUE(quick.PlaySoundFile("alarm.wav", false));
    EXPECT_FALSE(quick.PlaySoundFile("", false));
    TPosixSoundPlayer failing({Script("failing", "#!/bin/sh\nexit 1\n")});
    EXPECT_FALSE(failing.PlaySoundFile("alarm.wav", false));
    TPosixSoundPlayer none({"no-such-player"});
    EXPECT_FALSE(none.PlaySoundFile("alarm.wav", true));
}

}  // namespace
}  // namespace vesora::os
