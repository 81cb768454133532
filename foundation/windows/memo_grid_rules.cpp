// Column widths and masks of the memo grid.
#include "foundation/windows/memo_grid_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/os/utf8_text.h"

namespace vesora::GridMemo {

namespace {
// Shares the grid's client width out among its columns by percentage, turns dragged widths back
// into percentages, and hides a protected value behind asterisks.
constexpr int kFewRowsAllowance = -18;
constexpr int kScrollAllowance = 16;
constexpr int kLastColumnAllowance = 18;
}  // namespace

std::vector<int> FitColumnWidths(const std::vector<int>& percents, int clientWidth, int numberWidth, int rowCount) {
    const int d = clientWidth - numberWidth;
    const int c = rowCount < 2 ? kFewRowsAllowance : 0;
    const int u = d + c - kScrollAllowance;
    std::vector<int> widths;
    int total = 0;
    for (int percent : percents) {
        const int share = percent * u / 100;
        const int reached = total + share;
        // With shares 50 and 50, client width 400, number column 30 and 5 rows, u is 354: the
        // first column takes 177, and the second reaches 354 and gets 370 - 177 - 18 = 175.
        widths.push_back(std::max(0, reached < u - 1 ? share : d + c - total - kLastColumnAllowance));
        total = reached;
    }
    return widths;
}

std::vector<int> PercentsFromWidths(const std::vector<int>& widths, const std::vector<int>& percents) {
    long sum = 0;
    for (int w : widths) sum += w;
    if (sum <= 0) return percents;
    std::vector<int> out;
    // Each width is rounded alone, so the results need not sum to 100: three equal widths give 33
    // each.
    for (int w : widths) out.push_back(int(std::lround(w * 100.0 / double(sum))));
    return out;
}

std::string MaskedText(const std::string& value) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < value.size(); at += Utf8CharLength(value, at)) ++characters;
    return std::string(characters, '*');
}

}  // namespace vesora::GridMemo
