// The papers a report page can be given, by index as layouts and print
// settings store them: 0 the printer's default (A4 here), then the usual
// office, envelope and sheet sizes in the order every paper list shows them.
#pragma once

#include <string>
#include <vector>

namespace vesora::report {

inline constexpr int kPaperCount = 27;
inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperA5 = 11;
inline constexpr int kPaperEnv9 = 19;

// The papers' names, kPaperCount of them.
const std::vector<std::string>& PaperNames();

struct TPaperSize {
    double Width = 0;
    double Length = 0;
};
// The paper's size in millimetres, as oriented (0 portrait, 1 landscape); an
// index outside the list is A4.
TPaperSize PaperByIndex(int index, int orientation);

}  // namespace vesora::report
