// The grid library's texts and their replacements.
#include "platform/grid/grid_texts.h"

#include <array>

namespace vesora::grid {

namespace {

// Holds the current texts in a mutable array beside constant tables of defaults and names, all
// indexed by the numeric value of TGridText. The accessors check that index with at(), which
// throws std::out_of_range for Count or beyond.
constexpr std::size_t kCount = std::size_t(TGridText::Count);

constexpr std::array<std::string_view, kCount> kDefaults = {
#define VESORA_GRID_TEXT_DEFAULT(id, english) english,
    VESORA_GRID_TEXTS(VESORA_GRID_TEXT_DEFAULT)
#undef VESORA_GRID_TEXT_DEFAULT
};

constexpr std::array<std::string_view, kCount> kNames = {
#define VESORA_GRID_TEXT_NAME(id, english) #id,
    VESORA_GRID_TEXTS(VESORA_GRID_TEXT_NAME)
#undef VESORA_GRID_TEXT_NAME
};

std::array<std::string, kCount>& Texts() {
    // Filled with the defaults on the first call, so a SetGridText made during static
    // initialisation is not overwritten later.
    static std::array<std::string, kCount> texts = [] {
        std::array<std::string, kCount> t;
        for (std::size_t i = 0; i < kCount; ++i) t[i] = std::string(kDefaults[i]);
        return t;
    }();
    return texts;
}

}  // namespace

const std::string& GridText(TGridText id) { return Texts().at(std::size_t(id)); }

std::string_view GridTextDefault(TGridText id) { return kDefaults.at(std::size_t(id)); }

std::string_view GridTextName(TGridText id) { return kNames.at(std::size_t(id)); }

void SetGridText(TGridText id, std::string text) { Texts().at(std::size_t(id)) = std::move(text); }

void ResetGridTexts() {
    // Assigns into the existing strings, so references from GridText stay valid and show the
    // default afterwards.
    for (std::size_t i = 0; i < kCount; ++i) Texts()[i] = std::string(kDefaults[i]);
}

}  // namespace vesora::grid
