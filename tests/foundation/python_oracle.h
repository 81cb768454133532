// Runs a short Python 3 script (Debian's, with the packages scripts/setup
// installs) as an independent oracle: the script reads the test's input on
// stdin and prints its answers on stdout.
#pragma once

#include <string>

namespace vesora::testing {

// The script's standard output; fails the calling test when Python fails.
std::string RunPython(const std::string& script, const std::string& input);
// A script kept as a file (a test's data folder); fails the calling test
// when it is missing or empty.
std::string ReadScript(const std::string& path);

// Text helpers for exchanging bytes with the oracle.
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);

}  // namespace vesora::testing
