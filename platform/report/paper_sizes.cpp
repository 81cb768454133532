/*
 * Maps a stored paper index to a name and to a size in millimetres. One table holds both, so a
 * paper's position in it is its index for PaperNames and PaperByIndex alike. The sizes themselves
 * come from Qt's standard page sizes.
 */
#include "platform/report/paper_sizes.h"

#include <QPageSize>
#include <QSizeF>
#include <array>
#include <utility>

namespace vesora::report {

namespace {

// Stored indexes point into this order, so moving a row changes the paper of existing layouts. The
// row count must equal kPaperCount: a surplus row does not compile, and a lacking one would leave
// a null name for PaperNames.
constexpr std::array<std::pair<const char*, QPageSize::PageSizeId>, kPaperCount> kPapers = {{
    {"Default", QPageSize::A4},
    {"Letter", QPageSize::Letter},
    {"LetterSmall", QPageSize::Letter},
    {"Tabloid", QPageSize::Tabloid},
    {"Ledger", QPageSize::Ledger},
    {"Legal", QPageSize::Legal},
    {"Statement", QPageSize::Statement},
    {"Executive", QPageSize::Executive},
    {"A3", QPageSize::A3},
    {"A4", QPageSize::A4},
    {"A4Small", QPageSize::A4},
    {"A5", QPageSize::A5},
    {"B4", QPageSize::JisB4},
    {"B5", QPageSize::JisB5},
    {"Folio", QPageSize::FanFoldGermanLegal},
    {"Quarto", QPageSize::Quarto},
    {"qr10X14", QPageSize::Imperial10x14},
    {"qr11X17", QPageSize::Tabloid},
    {"Note", QPageSize::Note},
    {"Env9", QPageSize::Envelope9},
    {"Env10", QPageSize::Envelope10},
    {"Env11", QPageSize::Envelope11},
    {"Env12", QPageSize::Envelope12},
    {"Env14", QPageSize::Envelope14},
    {"CSheet", QPageSize::AnsiC},
    {"DSheet", QPageSize::AnsiD},
    {"ESheet", QPageSize::AnsiE},
}};

}  // namespace

// Built once, on the first call; later calls return the same list.
const std::vector<std::string>& PaperNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& paper : kPapers) list.emplace_back(paper.first);
        return list;
    }();
    return names;
}

// Index 9 is A4, 210 by 297; orientation 1 swaps the sides to 297 by 210, and other values leave
// them.
TPaperSize PaperByIndex(int index, int orientation) {
    const QPageSize::PageSizeId id = index >= 0 && index < kPaperCount ? kPapers[static_cast<std::size_t>(index)].second : QPageSize::A4;
    const QSizeF size = QPageSize::size(id, QPageSize::Millimeter);
    if (orientation == 1) return {size.height(), size.width()};
    return {size.width(), size.height()};
}

}  // namespace vesora::report
