// The French texts of the forms as they are kept in the repository, built
// into the installer, which writes the translation table from them.
#pragma once

#include <span>

#include "data/initial_rows.h"

namespace vesora::FormTexts {

std::span<const TEmbeddedText> Files();

}  // namespace vesora::FormTexts
