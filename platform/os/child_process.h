// Programs the system starts. A program is named by a path or by a bare name
// looked up on PATH, and receives its arguments as they are: no shell ever
// reads them, so no text can change what runs. A start reports whether the
// program itself could be executed (a missing or non-executable file is a
// failure, not a child that dies at once).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vesora::os {

// The full path of an executable program: name itself when it holds a "/",
// else the first match on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// Splits a parameter text into arguments at blanks; double quotes group
// blanks into one argument and are removed.
std::vector<std::string> SplitCommandLine(const std::string& text);

// A started program that we keep track of. The destructor leaves a running
// program alone (it may outlive us, as a calculator does) and collects one
// that has ended.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(TChildProcess&& other) noexcept;
    TChildProcess& operator=(TChildProcess&& other) noexcept;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts program with arguments in folder (empty: the current folder).
    // false, with the reason in error, when it could not be executed.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               std::string* error = nullptr);
    // Whether the program still runs; an ended one is collected.
    bool Running();
    // Waits until the program ends; its exit status, or -1 when none runs.
    int Wait();
    // Asks the program to end (SIGTERM) and waits for it.
    void Terminate();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Starts program without tracking it: it runs on its own and is never left
// as a zombie of ours. false, with the reason in error, when it could not be
// executed.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   std::string* error = nullptr);

// Starts program as StartDetached does and watches it for up to watch: its
// exit status (128 plus the signal when a signal ended it) when it ended
// meanwhile, 0 when it still runs; -1, with the reason in error, when it
// could not be executed. A program still running afterwards is left alone.
int StartDetachedWatched(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::chrono::milliseconds watch, std::string* error = nullptr);

}  // namespace vesora::os
