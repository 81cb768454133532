// The process's pseudo-random generator, shared by every thread. It is not
// meant for secrets; it spreads choices such as which byte a reader locks.
#pragma once

#include <cstdint>

namespace vesora {

// Seeds the generator from the clock.
void Randomize();

// A number in [0, range); 0 when range is 0.
uint32_t Random(uint32_t range);

}  // namespace vesora
