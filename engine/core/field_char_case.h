// The case a text field's values are turned to when written, as a column
// definition and a field definition give it.
#pragma once

#include <cstdint>

namespace vesora {

enum TFieldCharCase : uint8_t { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };

}  // namespace vesora
