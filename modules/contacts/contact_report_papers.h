// The papers the contact reports and the label and envelope panels offer, by
// index as the layouts store them: 0 the printer's default (A4 here), then
// the usual office, envelope and sheet sizes.
#pragma once

#include <string>
#include <vector>

namespace vesora::contacts {

inline constexpr int kPaperCount = 27;
inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperA5 = 11;
inline constexpr int kPaperEnv9 = 19;

const std::vector<std::string>& PaperNames();

struct TPaperSize {
    double Width = 0;
    double Length = 0;
};
// The paper's size in millimetres, as oriented (0 portrait, 1 landscape); an
// index outside the list is A4.
TPaperSize PaperByIndex(int index, int orientation);

}  // namespace vesora::contacts
