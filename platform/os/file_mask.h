// File masks as every layer matches them: "*" any run of characters, "?" one
// whole character, letter case ignored by the same Unicode folding as file
// names (é and É are one letter). A mask ending in ".*" also matches a name
// without extension, so "*.*" matches every name.
#pragma once

#include <string_view>

namespace vesora {

bool MatchesFileMask(std::string_view name, std::string_view mask);

}  // namespace vesora
