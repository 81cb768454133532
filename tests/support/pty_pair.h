// Two linked pseudo-terminals made by socat, standing for a serial cable: the
// port under test opens `Near`, the test (or a scripted modem) talks on `Far`.
// socat is stopped and the links removed when the pair goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vesora::testing {

class PtyPair {
public:
    PtyPair() {
        char pattern[] = "/tmp/vesora_pty_XXXXXX";
        Dir = ::mkdtemp(pattern);
        Near = Dir + "/near";
        Far = Dir + "/far";
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with a test that aborts
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            std::string a = "pty,raw,echo=0,link=" + Near;
            std::string b = "pty,raw,echo=0,link=" + Far;
            ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !(std::filesystem::exists(Near) && std::filesystem::exists(Far)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PtyPair() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ready() const { return std::filesystem::exists(Near) && std::filesystem::exists(Far); }

    std::string Dir, Near, Far;

private:
    pid_t FPid = -1;
};

}  // namespace vesora::testing
