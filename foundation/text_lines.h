// Texts kept as lists of lines (memo fields, identity lists): a line ends at a
// carriage return, a line feed or the pair, and a break at the very end adds
// no empty line.
#pragma once

#include <string_view>
#include <string>
#include <vector>

namespace vesora::UtilSistema {

std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace vesora::UtilSistema
