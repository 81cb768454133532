// Comparison of the option record's version texts.
#include "foundation/options/option_record.h"

#include <algorithm>
#include <cstring>

namespace vesora {

int CompareVersionTexts(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace vesora
