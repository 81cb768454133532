// Runs a shell command of a test (a reference tool such as pdftotext) and
// gives what it wrote on its standard output.
#pragma once

#include <cstdio>
#include <string>

namespace vesora {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

}  // namespace vesora
