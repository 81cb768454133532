// Helpers shared by the tests of engine files, ciphers and compression.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"

namespace vesora::testing {

// The code of the engine error the action raises; 0 when it raises none.
template <typename Action>
TErrorCode ErrorCodeOf(Action action) {
    try {
        action();
    } catch (const EVdbEngineError& e) {
        return e.ErrorCode;
    }
    return 0;
}

// Runs the check in a child process; its exit status (0 for true, 1 for
// false, 2 for an exception).
template <typename Check>
int InChild(Check check) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 2;
        try {
            status = check() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// While it lives, no file of this process is written at or past `bytes`: a
// write reaching the bound is cut short there, one starting at it fails with
// EFBIG, as on a disk that is full from that byte on.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(uint64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        Signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{.rlim_cur = bytes, .rlim_max = Saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Signal);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit Saved{};
    void (*Signal)(int) = nullptr;
};

// The whole file in one read (a missing file reads as empty).
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file patched or read in place at a byte offset; values as the engine
// stores them (little-endian).
inline void WriteBytesAt(const std::string& path, int64_t at, const void* bytes, std::size_t count) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(at);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

template <typename Value>
void WriteValueAt(const std::string& path, int64_t at, Value value) {
    WriteBytesAt(path, at, &value, sizeof value);
}

inline int32_t ReadInt32At(const std::string& path, int64_t at) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(at);
    int32_t value = 0;
    file.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

// Bytes that compress somewhat but not to nothing: text-like runs mixed with
// a simple pseudo-random sequence.
inline std::vector<uint8_t> SampleBytes(std::size_t count, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i / 64) % 2 == 0 ? static_cast<uint8_t>('a' + i % 23) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// What a Python 3 script (standard library only) writes on its standard output.
inline std::string PythonOutput(const std::string& script) {
    const std::string command = "python3 -c '" + script + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// Runs a Python 3 script (standard library only) with arguments; its exit status.
inline int RunPython(const std::string& script, const std::vector<std::string>& arguments) {
    std::string command = "python3 -c '" + script + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the cipher blocks the engine deciphers while it lives.
struct TCountingDecipher {
    explicit TCountingDecipher(TDataEngine& engine) : Engine(engine) { Engine.SetDecryptBlockHandler(this, &Block); }
    ~TCountingDecipher() { Engine.SetDecryptBlockHandler(nullptr, nullptr); }
    TCountingDecipher(const TCountingDecipher&) = delete;
    TCountingDecipher& operator=(const TCountingDecipher&) = delete;
    static void Block(void* self, void* context, uint8_t* block) {
        ++static_cast<TCountingDecipher*>(self)->Blocks;
        BlowfishDecryptCBC(*static_cast<TBlowfishContext*>(context), block);
    }
    TDataEngine& Engine;
    int Blocks = 0;
};

}  // namespace vesora::testing
