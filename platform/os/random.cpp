// One generator for the process, guarded by a mutex.
#include "platform/os/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace vesora {

namespace {

std::mutex GeneratorMutex;
std::mt19937& Generator() {
    // Default-seeded: until Randomize is called, each run draws from the same sequence.
    static std::mt19937 generator;
    return generator;
}

}  // namespace

void Randomize() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::lock_guard lock(GeneratorMutex);
    Generator().seed(static_cast<std::mt19937::result_type>(now ^ (now >> 32)));
}

uint32_t Random(uint32_t range) {
    if (range == 0) return 0;
    std::lock_guard lock(GeneratorMutex);
    // Both bounds are inclusive: a range of 6 gives 0 to 5. Zero returned earlier, as range - 1
    // would wrap around.
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(Generator());
}

}  // namespace vesora
