// Where a test binary finds its fixtures: the data/ folder beside its sources,
// handed over by CTest in VESORA_TEST_DATA_DIR. The path is not compiled in,
// so the compiler cache serves a clone of the repository at any path.
#pragma once

#include <cstdlib>
#include <string>

namespace vesora {

inline std::string TestDataDir() {
    const char* dir = std::getenv("VESORA_TEST_DATA_DIR");
    return dir != nullptr ? dir : "data";
}

}  // namespace vesora
