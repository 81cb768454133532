// Cell storage (a row array of column arrays, grown on write), the book's
// shared tables and the structural moves of rows and columns.
#include "platform/sheet/workbook.h"

#include <algorithm>
#include <stdexcept>

#include "platform/os/text_case.h"
#include "platform/sheet/biff.h"

namespace vesora::sheet {

// Cells live in rows of uneven length: reading past the stored part gives null, while writing
// through At grows it, so a pointer or reference to a cell lasts only until the storage next
// changes. Erase and the structural moves cut trailing blanks off the rows they touch. The book's
// ShiftRows and ShiftColumns move the cells first, then the sizes, hidden marks and merges kept
// beside them, and last the references in that sheet's formulas. Styles, fonts and colours are
// shared by the whole book and reached by index.
const TCell* TSheet::Find(int row, int col) const {
    if (row < 0 || col < 0 || row >= RowCount() || col >= ColumnCount(row)) return nullptr;
    return &rows_[row][col];
}

TCell& TSheet::At(int row, int col) {
    if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxColumns)
        throw std::out_of_range("cell outside the sheet");
    // Only the target row gets cells: At(4, 2) on an empty sheet makes five rows, four of them
    // without cells and the last with three.
    if (row >= RowCount()) rows_.resize(row + 1);
    auto& cells = rows_[row];
    if (col >= int(cells.size())) cells.resize(col + 1);
    return cells[col];
}

void TSheet::Erase(int row, int col) {
    if (!Find(row, col)) return;
    // The cell is blanked in place, since removing it would pull the cells to its right one column
    // left. Only blanks at the end of the row, then rows without cells at the bottom, are dropped.
    rows_[row][col] = TCell{};
    auto& cells = rows_[row];
    while (!cells.empty() && cells.back().Empty()) cells.pop_back();
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
}

int TSheet::ColumnCount(int row) const {
    return row >= 0 && row < RowCount() ? int(rows_[row].size()) : 0;
}

TRange TSheet::UsedRange() const {
    TRange r{kMaxRows, kMaxColumns, -1, -1};
    ForEach([&](int row, int col, const TCell&) {
        r.Top = std::min(r.Top, row), r.Left = std::min(r.Left, col);
        r.Bottom = std::max(r.Bottom, row), r.Right = std::max(r.Right, col);
    });
    // With no cell visited, Bottom is still -1; the result then has its end before its start, so a
    // loop from Top to Bottom does not run.
    if (r.Bottom < 0) return {0, 0, -1, -1};
    return r;
}

bool TSheet::RowHidden(int row) const {
    auto it = HiddenRows.find(row);
    return it != HiddenRows.end() && it->second;
}

void TSheet::SetRowHidden(int row, bool hidden) {
    // Visible rows have no entry, so the map stays as small as the number of hidden rows.
    if (hidden) HiddenRows[row] = true;
    else HiddenRows.erase(row);
}

namespace {

// Moves the keys of a per-row (or per-column) map as rows come and go.
template <class V> void ShiftKeys(std::map<int, V>& m, int at, int count, int limit) {
    // A new map is filled because a moved key could land on one not yet moved. With at 3 and count
    // -2, keys 3 and 4 are dropped and 5 becomes 3; on insertion, keys pushed to the limit or
    // beyond are lost.
    std::map<int, V> out;
    for (auto& [k, v] : m) {
        if (k < at) out.emplace(k, v);
        else if (count < 0 && k < at - count) continue;
        else if (k + count < limit) out.emplace(k + count, v);
    }
    m = std::move(out);
}

void ShiftMerges(std::vector<TRange>& merges, bool rows, int at, int count) {
    std::vector<TRange> out;
    for (TRange m : merges) {
        int& a = rows ? m.Top : m.Left;
        int& b = rows ? m.Bottom : m.Right;
        const int limit = rows ? kMaxRows : kMaxColumns;
        if (count > 0) {
            // A merge that starts before the insertion point and ends at or after it grows: 2 to 4
            // with two rows inserted at 3 becomes 2 to 6.
            if (a >= at) a += count;
            if (b >= at) b += count;
            if (a >= limit) continue;
            b = std::min(b, limit - 1);
        } else {
            // d0 and d1 are the first and last deleted positions. A start inside them moves to d0
            // and an end inside them to d0 - 1, so a merge wholly deleted ends before it starts
            // and is dropped. Deleting 4 to 6 turns a merge of 5 to 9 into 4 to 6.
            int d0 = at, d1 = at - count - 1;
            int na = a < d0 ? a : a > d1 ? a + count : d0;
            int nb = b < d0 ? b : b > d1 ? b + count : d0 - 1;
            if (nb < na) continue;
            a = na, b = nb;
        }
        // A merge reduced to a single cell no longer joins anything and is dropped.
        if (m.Top != m.Bottom || m.Left != m.Right) out.push_back(m);
    }
    merges = std::move(out);
}

// A formula may be shared with a copy of the sheet (the undo history):
// the moved references go into a formula of the cell's own.
void ShiftOwnCopy(TCell& cell, bool rows, int at, int count) {
    // Formulas kept as raw bytes are left as they were read.
    if (!cell.Formula || !cell.Formula->Raw.empty()) return;
    auto copy = std::make_shared<TFormula>(*cell.Formula);
    if (ShiftReferences(*copy, rows, at, count)) cell.Formula = std::move(copy);
}

}  // namespace

void TSheet::ShiftRows(int at, int count) {
    // Nothing is stored from this row on, so there is nothing to move; the iterator arithmetic
    // below also relies on this check.
    if (at >= RowCount()) return;
    if (count > 0) {
        rows_.insert(rows_.begin() + at, size_t(count), {});
        if (RowCount() > kMaxRows) rows_.resize(kMaxRows);
    } else {
        // The end is capped at the stored rows: with 10 rows, deleting five at 8 erases only 8 and
        // 9.
        rows_.erase(rows_.begin() + at, rows_.begin() + std::min(RowCount(), at - count));
    }
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
}

void TSheet::ShiftColumns(int at, int count) {
    for (auto& cells : rows_) {
        // Rows are of uneven length, so those ending before the change are skipped one by one.
        if (at >= int(cells.size())) continue;
        if (count > 0) {
            cells.insert(cells.begin() + at, size_t(count), TCell{});
            if (int(cells.size()) > kMaxColumns) cells.resize(kMaxColumns);
        } else {
            cells.erase(cells.begin() + at, cells.begin() + std::min(int(cells.size()), at - count));
        }
        while (!cells.empty() && cells.back().Empty()) cells.pop_back();
    }
}

const TPalette& DefaultPalette() {
    static const TPalette palette = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    return palette;
}

TWorkbook::TWorkbook() {
    // The default font and style take index 0, and Clear leaves both tables alone.
    Fonts.push_back(TFont{});
    Styles.push_back(TCellStyle{});
    Clear(1);
}

int TWorkbook::FindSheet(const std::string& name) const {
    const std::string folded = FoldCase(name);
    for (int i = 0; i < SheetCount(); ++i)
        if (FoldCase(Sheets[i]->Name) == folded) return i;
    return -1;
}

std::string TWorkbook::SheetNameError(const std::string& name, int sheet) const {
    // This test comes first because front and back below need a name that is not empty.
    if (name.empty()) return "Le nom de la feuille ne peut pas être vide.";
    // The length is counted in UTF-16 units, not in the bytes of the UTF-8 name, so an accented
    // letter does not count twice.
    if (biff::ToUtf16(name).size() > kMaxSheetName)
        return "Le nom de la feuille ne peut pas dépasser 31 caractères.";
    if (name.find_first_of("/\\[]?:*") != std::string::npos)
        return "Le nom de la feuille ne peut contenir aucun des caractères / \\ [ ] ? : *.";
    if (name.front() == '\'' || name.back() == '\'')
        return "Le nom de la feuille ne peut ni commencer ni finir par une apostrophe.";
    // Without the cast, bytes of accented letters would be negative where char is signed, and
    // would pass for control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "Le nom de la feuille ne peut pas contenir de caractère de contrôle.";
    const int existing = FindSheet(name);
    // A sheet may keep its own name or change only its case, as a match with itself is allowed.
    if (existing >= 0 && existing != sheet) return "Une autre feuille porte déjà le nom « " + name + " ».";
    return {};
}

void TWorkbook::Clear(int pages, const std::string& word) {
    Sheets.clear();
    // A count of zero or less still gives one sheet.
    for (int i = 1; i <= std::max(1, pages); ++i)
        Sheets.push_back(std::make_unique<TSheet>(word + " " + std::to_string(i)));
}

uint16_t TWorkbook::StyleIndex(const TCellStyle& style) {
    auto it = std::find(Styles.begin(), Styles.end(), style);
    if (it != Styles.end()) return uint16_t(it - Styles.begin());
    // New styles go at the end, so the indexes already handed out keep their meaning.
    Styles.push_back(style);
    return uint16_t(Styles.size() - 1);
}

uint16_t TWorkbook::FontIndex(const TFont& font) {
    auto it = std::find(Fonts.begin(), Fonts.end(), font);
    if (it != Fonts.end()) return uint16_t(it - Fonts.begin());
    Fonts.push_back(font);
    return uint16_t(Fonts.size() - 1);
}

uint32_t TWorkbook::ColourRgb(uint16_t index) const {
    // Indexes outside the palette give black.
    if (index >= kPaletteBase && index < kPaletteBase + kPaletteSize) return Palette[index - kPaletteBase];
    return 0x000000;
}

uint16_t TWorkbook::NearestColour(uint32_t rgb) const {
    auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    long best = -1;
    uint16_t bestIndex = kPaletteBase;
    for (int i = 0; i < kPaletteSize; ++i) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            long x = channel(rgb, shift) - channel(Palette[i], shift);
            // Squared differences are summed over red, green and blue: 10, 0 and 5 give 125.
            d += x * x;
        }
        // The strict comparison keeps the first of equal entries. In the default palette 0x0000FF
        // stands at positions 4 and 31, and 4 is chosen.
        if (best < 0 || d < best) best = d, bestIndex = uint16_t(kPaletteBase + i);
    }
    return bestIndex;
}

void TWorkbook::ShiftRows(int sheet, int at, int count) {
    TSheet& s = Sheet(sheet);
    s.ShiftRows(at, count);
    ShiftKeys(s.RowHeights, at, count, kMaxRows);
    ShiftKeys(s.HiddenRows, at, count, kMaxRows);
    ShiftMerges(s.Merges, true, at, count);
    // The cells have already moved, so formulas in deleted rows are gone and only the remaining
    // ones are adjusted.
    s.ForEachMutable([&](int, int, TCell& cell) {
        ShiftOwnCopy(cell, true, at, count);
    });
}

void TWorkbook::ShiftColumns(int sheet, int at, int count) {
    TSheet& s = Sheet(sheet);
    s.ShiftColumns(at, count);
    ShiftKeys(s.ColumnWidths, at, count, kMaxColumns);
    std::vector<bool>& hidden = s.HiddenColumns;
    if (count > 0) {
        hidden.insert(hidden.begin() + at, size_t(count), false);
    } else {
        hidden.erase(hidden.begin() + at, hidden.begin() + std::min(kMaxColumns, at - count));
    }
    // The list must hold one mark per possible column, which the erase above relies on. This cuts
    // what an insertion pushed past the edge, or adds visible columns at the end after a deletion.
    hidden.resize(kMaxColumns);
    ShiftMerges(s.Merges, false, at, count);
    s.ForEachMutable([&](int, int, TCell& cell) {
        ShiftOwnCopy(cell, false, at, count);
    });
}

}  // namespace vesora::sheet
