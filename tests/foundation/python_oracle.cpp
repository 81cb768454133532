/*
 * Hands a script and its input to python3 through two temporary files, one as the program and one
 * as standard input, and collects the answer from a pipe. Failures are recorded as gtest
 * expectations, not thrown, so callers still get a string back. The hex helpers carry arbitrary
 * bytes through that text exchange.
 */
#include "python_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vesora::testing {
namespace {

std::string TempFile(const std::string& contents) {
    char name[] = "/tmp/vesora_oracle_XXXXXX";
    // Replaces the X's in place, hence the writable array. The descriptor only reserves the name;
    // the stream reopens the file.
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}

}  // namespace

std::string ReadScript(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

std::string RunPython(const std::string& script, const std::string& input) {
    const std::string scriptFile = TempFile(script);
    const std::string inputFile = TempFile(input);
    const std::string command = "/usr/bin/python3 " + scriptFile + " < " + inputFile;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << "python3 failed";
    }
    unlink(scriptFile.c_str());
    unlink(inputFile.c_str());
    return output;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 after the shift.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    // An odd last digit is dropped: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace vesora::testing
