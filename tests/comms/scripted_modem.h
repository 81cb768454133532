// A scripted GSM modem (data/scripted_modem.py, on python3-serial) on the far
// end of a socat pseudo-terminal pair; the driver under test opens NearPort().
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {

class ScriptedModem {
public:
    explicit ScriptedModem(const std::string& json) {
        std::string script = Pair.Dir + "/script.json";
        std::ofstream(script) << json;
        FLog = Pair.Dir + "/received.log";
        std::string ready = Pair.Dir + "/ready";
        std::string program = TestDataDir() + "/scripted_modem.py";
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with a test that aborts
            ::execl("/usr/bin/python3", "python3", program.c_str(), Pair.Far.c_str(), script.c_str(), FLog.c_str(),
                    ready.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A loaded machine may take seconds to start Python and its serial
        // module: wait up to 30 s for the modem to say it is ready.
        for (int i = 0; i < 6000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~ScriptedModem() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    const std::string& NearPort() const { return Pair.Near; }
    // Lets a reply part that waits for the file `name` come.
    void Signal(const std::string& name) const { std::ofstream(Pair.Dir + "/" + name); }
    // Everything the modem has received so far.
    std::string Received() const {
        std::error_code ec;
        for (std::uintmax_t size = 0, last = 1; size != last;) {
            last = size;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            size = std::filesystem::file_size(FLog, ec);
        }
        std::ifstream in(FLog, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    PtyPair Pair;
    std::string FLog;
    pid_t FPid = -1;
};

}  // namespace vesora::testing
