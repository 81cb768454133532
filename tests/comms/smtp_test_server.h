// The loopback SMTP server of the tests (data/smtp_server.py), started by a
// test and stopped with the object, and Python's reading of what it received.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/foundation/python_oracle.h"

namespace vesora::testing {

namespace fs = std::filesystem;

// A loopback server of data/ (smtp_server.py unless told), stopped with the
// object; arguments after the folder go to the script as they are.
class TTestServer {
public:
    // The child's standard output becomes the pipe, and the parent blocks until a first number,
    // the port, arrives on it. A child that ends without printing one leaves port at 0.
    explicit TTestServer(const std::string& scriptName = "smtp_server.py", const std::string& argument = "") {
        folder = fs::temp_directory_path() / ("vesora_smtp_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const char* data = getenv("VESORA_TEST_DATA_DIR");
            if (!data) _exit(127);
            const std::string script = std::string(data) + "/" + scriptName;
            // execl returns only when it fails, so the exit after it ends a child that could not
            // start Python. Its list stops at the first null, so an empty argument leaves the
            // script with the folder alone.
            execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(),
                  argument.empty() ? static_cast<char*>(nullptr) : argument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its copy of the write end, or fscanf would never see the end of the
        // pipe when the child dies without a number.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        if (fscanf(in, "%d", &port) != 1) port = 0;
        fclose(in);
    }
    ~TTestServer() {
        // A failed fork leaves pid at -1, and kill with -1 would signal every process the user may
        // signal. Waiting comes before the folder's removal so that the script no longer writes
        // into it.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder);
    }
    // Opening the file truncates it, so each call replaces the earlier list.
    void Reject(const std::vector<std::string>& addresses) const {
        std::ofstream f(folder / "reject");
        for (const auto& a : addresses) f << a << "\n";
    }
    // Counts up to the first gap: with 1.eml and 3.eml present it returns 1.
    int Messages() const {
        int n = 0;
        while (fs::exists(folder / (std::to_string(n + 1) + ".eml"))) ++n;
        return n;
    }
    std::string Log() const { return Read(folder / "log"); }
    // A file that does not exist gives an empty string.
    static std::string Read(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Python's reading of message n: envelope, then headers and parts.
    std::string Parsed(int n) const {
        // The input is split at blanks, so the folder's path must hold none. Date and Message-ID
        // differ between messages and print as *, which keeps the text comparable.
        static const char* script = R"(
import sys, email, email.policy
folder, n = sys.stdin.read().split()
raw = open(folder + "/" + n + ".eml", "rb").read()
env = open(folder + "/" + n + ".env", encoding="utf-8").read().split("\n")
print("ENV", " ".join(e for e in env if e))
m = email.message_from_bytes(raw, policy=email.policy.default)
for k in sorted(set(m.keys())):
    print("H", k, "=", " | ".join(str(v) for v in m.get_all(k)) if k not in ("Date", "Message-ID") else "*")
for part in m.walk():
    if part.is_multipart():
        print("MULTI", part.get_content_type())
        continue
    name = part.get_filename()
    if name:
        print("FILE", name, len(part.get_payload(decode=True)))
    else:
        print("TEXT", part.get_content_type(), part.get_content_charset(), repr(part.get_content()))
print("CRLF", b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""))
)";
        return RunPython(script, folder.string() + " " + std::to_string(n));
    }

    fs::path folder;
    pid_t pid = -1;
    int port = 0;
    static inline int serial = 0;
};

}  // namespace vesora::testing
