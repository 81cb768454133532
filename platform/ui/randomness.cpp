// The program's random source, seeded once from the system.
#include "platform/ui/randomness.h"

namespace vesora::ui {

SystemRandomness::SystemRandomness() : engine_(std::random_device{}()) {}

int SystemRandomness::Random(int range) {
    if (range <= 0) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(engine_);
}

}  // namespace vesora::ui
