// The shell and the sound player on a freedesktop system: documents and
// addresses go to xdg-open, programs are executed directly (never through a
// command interpreter), sounds are played by the first player found among
// pw-play, paplay and aplay. Both track their children themselves.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "platform/os/shell.h"

namespace vesora::os {

class TPosixShell : public TShell {
public:
    // How long OpenWrittenFile waits for the opener to give up before it
    // counts the file as opened: short enough not to be felt in the window
    // that asked.
    static constexpr std::chrono::milliseconds kOpenerWatch{500};

    // opener: the program that opens documents and addresses.
    explicit TPosixShell(std::string opener = "xdg-open");

    bool Open(const std::string& target, const std::string& parameters, const std::string& folder) override;
    bool OpenWrittenFile(const std::string& path) override;
    bool Start(const std::string& key, const std::string& target, const std::string& parameters,
               const std::string& folder) override;
    bool IsRunning(const std::string& key) override;
    bool Quit(const std::string& key) override;

    // Why the last Open or Start failed.
    std::string LastError() const;

private:
    // The program and arguments that open target.
    bool Plan(const std::string& target, const std::string& parameters, std::string& program,
              std::vector<std::string>& arguments);

    mutable std::mutex mutex_;
    std::string opener_;
    std::map<std::string, TChildProcess> tracked_;
    std::string lastError_;
};

class TPosixSoundPlayer : public TSoundPlayer {
public:
    // players: the commands tried in order; the sound file is their argument.
    explicit TPosixSoundPlayer(std::vector<std::string> players = {"pw-play", "paplay", "aplay"});

    bool PlaySoundFile(const std::string& file, bool asynchronous) override;
    void StopSound() override;

private:
    std::mutex mutex_;
    std::vector<std::string> players_;
    TChildProcess playing_;
};

}  // namespace vesora::os
