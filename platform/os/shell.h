// How the system hands things to the desktop and to other programs: opening
// documents, folders, web and mail addresses, starting programs, and the
// programs it keeps track of by a name (a second request finds the running
// one; shutdown asks the ones it started to quit). Sounds are played through
// TSoundPlayer. Production code uses TPosixShell and TPosixSoundPlayer; tests
// use TFakeShell and TFakeSoundPlayer (fake_shell.h).
#pragma once

#include <string>

namespace vesora::os {

class TShell {
public:
    virtual ~TShell() = default;

    // Opens target: a program (an executable file, or a name found on PATH) is
    // started with the parameters in folder; a document, folder, web or mail
    // address goes to the desktop's opener. false when nothing was started.
    virtual bool Open(const std::string& target, const std::string& parameters, const std::string& folder) = 0;
    // Opens a file the program has just written as Open does, and tells
    // whether it was opened: false when nothing was started, and also when
    // the desktop's opener gave up at once (no program for that kind of
    // file). An opener still at work after a moment counts as having opened
    // it.
    virtual bool OpenWrittenFile(const std::string& path) { return Open(path, "", ""); }
    // Opens target as Open does and keeps track of what it started under key.
    virtual bool Start(const std::string& key, const std::string& target, const std::string& parameters,
                       const std::string& folder) = 0;
    // Whether what was started under key still runs.
    virtual bool IsRunning(const std::string& key) = 0;
    // Asks the first running program started under a matching key (an empty
    // key matches any) to quit, and waits for it. false when none runs.
    virtual bool Quit(const std::string& key) = 0;
};

class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;

    // Plays a sound file, returning at once when asynchronous. A sound that
    // is playing is not interrupted: nothing is played and the result is false.
    virtual bool PlaySoundFile(const std::string& file, bool asynchronous) = 0;
    // Stops the sound being played, if any.
    virtual void StopSound() = 0;
};

}  // namespace vesora::os
