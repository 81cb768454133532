// The spreadsheet editor's commands on the workbook.
#include "modules/notes/spreadsheet_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/sheet/evaluator.h"

namespace vesora::notes {

using namespace sheet;

// The padding goes by the length of the text, not by the shape of the selection: "AA10 x AB12" has
// 11 characters and "A1000" has 5, so both come back without blanks.
std::string SelectionBoxText(const TRange& s) {
    std::string text = CellName(s.Top, s.Left);
    if (s.Top != s.Bottom || s.Left != s.Right) text += " x " + CellName(s.Bottom, s.Right);
    if (text.size() == 2 || text.size() == 3) return std::string(12, ' ') + text;
    if (text.size() >= 7 && text.size() <= 9) return std::string(6, ' ') + text;
    return text;
}

std::string UndoListLastLine(bool redo, int highlighted) {
    // With nothing highlighted the line reads the same for undo and redo; otherwise redo with 3
    // gives "Répéter 3 actions".
    if (highlighted <= 0) return "Annuler";
    return std::string(redo ? "Répéter " : "Annuler ") + std::to_string(highlighted) + " actions";
}

// Rows count from 0: for B2:B5 Bottom is 4, so the formula goes to row 5, which is B6. A block
// gets one formula over all its cells, under its right column: A1:C3 puts =SUM(A1:C3) into C4. The
// names follow the numbers of TSummary, so the two lists must keep the same order.
std::string TSpreadsheetCommands::Summary(TSummary function) {
    static const char* const kNames[] = {"SUM", "AVERAGE", "COUNT", "MAX", "MIN"};
    const TRange& s = Selection;
    int row = s.Bottom + 1;
    // Checked before the history step opens, so a refused command leaves nothing to undo.
    if (row >= kMaxRows) return "Il n'y a aucune ligne sous la sélection pour y écrire la formule.";
    std::string range = CellName(s.Top, s.Left);
    if (s.Top != s.Bottom || s.Left != s.Right) range += ":" + CellName(s.Bottom, s.Right);
    history_.Begin("Formule", ActiveSheet);
    // Kept before the write, because undo needs the cell as it was.
    history_.Keep(row, s.Right);
    TCell& cell = Sheet().At(row, s.Right);
    cell.Formula = std::make_shared<TFormula>(
        ParseFormula(std::string("=") + kNames[int(function)] + "(" + range + ")"));
    history_.End();
    Recalculate(book_);
    return {};
}

namespace {

// In the table this stands for an edge the entry does not touch, as opposed to 0, which clears it.
constexpr uint8_t kLeave = 14;
struct TBorderEntry { uint8_t Left, Top, Right, Bottom; int Inner; };  // Inner -1: unchanged
// Indexed by the menu entry. Entry 0 clears the outer and inner lines, entry 5 sets them all to
// style 1, and entry 8 sets the outer four and leaves the inner ones alone.
constexpr TBorderEntry kBorderEntries[12] = {
    {0, 0, 0, 0, 0},  {14, 14, 14, 6, -1}, {14, 1, 14, 5, -1}, {14, 14, 14, 1, -1},
    {14, 14, 14, 5, -1}, {1, 1, 1, 1, 1},  {1, 14, 14, 14, -1}, {14, 1, 14, 1, -1},
    {1, 1, 1, 1, -1}, {14, 14, 1, 14, -1}, {14, 1, 14, 6, -1},  {5, 5, 5, 5, -1},
};

}  // namespace

void TSpreadsheetCommands::Borders(int entry) {
    if (entry < 0 || entry > 11) return;
    const TBorderEntry& e = kBorderEntries[entry];
    const TRange& s = Selection;
    TSheet& sheet = Sheet();
    history_.Begin("Changement des bordures", ActiveSheet);
    // A cell's left and top edges carry the lines; a right or bottom edge is
    // the left or top edge of the next cell, skipped past the sheet's end.
    auto edge = [&](int row, int col, bool left, uint8_t style) {
        if (style == kLeave || row >= kMaxRows || col >= kMaxColumns) return;
        if (style == 0 && entry != 0) return;
        history_.Keep(row, col);
        TCell& cell = sheet.At(row, col);
        // Works on a copy, because cells share styles by index; changing the style in place would
        // alter every cell that uses it.
        TCellStyle st = book_.Styles.at(cell.Style);
        (left ? st.Left : st.Top).Style = style;
        cell.Style = book_.StyleIndex(st);
    };
    // For B2:C3 the right border is written as the left edge of column D, and the bottom border
    // below as the top edge of row 4, so cells outside the selection change too and are kept in
    // the history by edge.
    for (int r = s.Top; r <= s.Bottom; ++r) edge(r, s.Left, true, e.Left), edge(r, s.Right + 1, true, e.Right);
    for (int c = s.Left; c <= s.Right; ++c) edge(s.Top, c, false, e.Top), edge(s.Bottom + 1, c, false, e.Bottom);
    if (e.Inner >= 0) {
        // Inner lines start one past the first column or row, as the first edge belongs to the
        // outline; a single cell has none.
        for (int c = s.Left + 1; c <= s.Right; ++c)
            for (int r = s.Top; r <= s.Bottom; ++r) edge(r, c, true, uint8_t(e.Inner));
        for (int r = s.Top + 1; r <= s.Bottom; ++r)
            for (int c = s.Left; c <= s.Right; ++c) edge(r, c, false, uint8_t(e.Inner));
    }
    history_.End();
}

namespace {

// Both ranges include their last row and column: columns 0 to 2 and 2 to 4 overlap, 0 to 1 and 2
// to 3 do not.
bool Overlaps(const TRange& a, const TRange& b) {
    return !(a.Right < b.Left || a.Left > b.Right || a.Bottom < b.Top || a.Top > b.Bottom);
}

}  // namespace

// Merges already touching the selection are dropped first, so that merged ranges never overlap the
// new one. A single selected cell only drops them, which makes the command act like Split. The
// contents of the covered cells are left alone.
void TSpreadsheetCommands::Merge() {
    history_.Begin("Fusionner les cellules", ActiveSheet);
    history_.KeepSheet();
    auto& merges = Sheet().Merges;
    std::erase_if(merges, [&](const TRange& m) { return Overlaps(m, Selection); });
    if (Selection.Top != Selection.Bottom || Selection.Left != Selection.Right) merges.push_back(Selection);
    history_.End();
}

void TSpreadsheetCommands::Split() {
    history_.Begin("Séparer les cellules", ActiveSheet);
    history_.KeepSheet();
    // A merge goes entirely, even when the selection covers only part of it.
    std::erase_if(Sheet().Merges, [&](const TRange& m) { return Overlaps(m, Selection); });
    history_.End();
}

void TSpreadsheetCommands::HideRows(bool hide) {
    history_.Begin(hide ? "Masquer les lignes" : "Afficher les lignes", ActiveSheet);
    // Hidden rows are a property of the sheet, not of cells, so the whole sheet is kept instead of
    // single cells.
    history_.KeepSheet();
    for (int r = Selection.Top; r <= Selection.Bottom; ++r) Sheet().SetRowHidden(r, hide);
    history_.End();
}

void TSpreadsheetCommands::HideColumns(bool hide) {
    history_.Begin(hide ? "Masquer les colonnes" : "Afficher les colonnes", ActiveSheet);
    history_.KeepSheet();
    for (int c = Selection.Left; c <= Selection.Right; ++c) Sheet().HiddenColumns[c] = hide;
    history_.End();
}

namespace {

// Moves the cells of `band` (rows or columns of the selection) by `count`
// along the other axis, starting at `at`: the cells-only insert and delete.
void ShiftBand(TSheet& sheet, bool horizontal, int bandFirst, int bandLast, int at, int count) {
    const int limit = horizontal ? kMaxColumns : kMaxRows;
    for (int b = bandFirst; b <= bandLast; ++b) {
        // The band is lifted out completely before anything is put back, so no cell is overwritten
        // before it has been read, whichever way the shift goes.
        std::vector<std::pair<int, TCell>> moved;
        for (int k = at; k < limit; ++k) {
            int row = horizontal ? b : k, col = horizontal ? k : b;
            if (const TCell* c = sheet.Find(row, col)) {
                // Empty cells are erased but not moved, so they are not created again at the
                // target.
                if (!c->Empty()) moved.emplace_back(k, *c);
                sheet.Erase(row, col);
            }
        }
        for (auto& [k, cell] : moved) {
            int target = k + count;
            // With at 2 and count -3, at - count is 5: positions 2 to 4 are dropped and 5 moves to
            // 2. With a positive count nothing is dropped here, and position 2 moves to 5 for a
            // count of 3.
            if (count < 0 && k < at - count) continue;  // deleted
            if (target >= limit) continue;              // pushed off the sheet
            sheet.At(horizontal ? b : target, horizontal ? target : b) = cell;
        }
    }
}

}  // namespace

// The selection's size is the number of rows or columns inserted: rows 2 to 4 insert three at row
// 2. For the cells-only modes the band is the other axis, so a horizontal shift moves cells only
// within the selected rows.
void TSpreadsheetCommands::InsertCells(TShiftMode mode) {
    const TRange& s = Selection;
    history_.Begin("Insérer des cellules", ActiveSheet);
    history_.KeepSheet();
    switch (mode) {
    case TShiftMode::EntireRow: book_.ShiftRows(ActiveSheet, s.Top, s.Bottom - s.Top + 1); break;
    case TShiftMode::EntireColumn: book_.ShiftColumns(ActiveSheet, s.Left, s.Right - s.Left + 1); break;
    case TShiftMode::Horizontal: ShiftBand(Sheet(), true, s.Top, s.Bottom, s.Left, s.Right - s.Left + 1); break;
    case TShiftMode::Vertical: ShiftBand(Sheet(), false, s.Left, s.Right, s.Top, s.Bottom - s.Top + 1); break;
    }
    history_.End();
    Recalculate(book_);
}

// Mirrors InsertCells with a negative count, which deletes from the selection's start and closes
// the gap. The whole sheet is kept first, because cells far outside the selection move.
void TSpreadsheetCommands::DeleteCells(TShiftMode mode) {
    const TRange& s = Selection;
    history_.Begin("Supprimer des cellules", ActiveSheet);
    history_.KeepSheet();
    switch (mode) {
    case TShiftMode::EntireRow: book_.ShiftRows(ActiveSheet, s.Top, -(s.Bottom - s.Top + 1)); break;
    case TShiftMode::EntireColumn: book_.ShiftColumns(ActiveSheet, s.Left, -(s.Right - s.Left + 1)); break;
    case TShiftMode::Horizontal: ShiftBand(Sheet(), true, s.Top, s.Bottom, s.Left, -(s.Right - s.Left + 1)); break;
    case TShiftMode::Vertical: ShiftBand(Sheet(), false, s.Left, s.Right, s.Top, -(s.Bottom - s.Top + 1)); break;
    }
    history_.End();
    Recalculate(book_);
}

void TSpreadsheetCommands::Sort(bool ascending) {
    const TRange& s = Selection;
    TSheet& sheet = Sheet();
    history_.Begin(ascending ? "Tri croissant" : "Tri décroissant", ActiveSheet);
    history_.KeepSheet();
    // Sorts copies of the selected cells, so writing back cannot destroy a row still needed.
    // Absent cells become empty ones to give all rows the same width.
    std::vector<std::vector<TCell>> rows;
    for (int r = s.Top; r <= s.Bottom; ++r) {
        std::vector<TCell> row;
        for (int c = s.Left; c <= s.Right; ++c) {
            const TCell* cell = sheet.Find(r, c);
            row.push_back(cell ? *cell : TCell{});
        }
        rows.push_back(std::move(row));
    }
    // By the first column; numbers before texts, blanks always last.
    auto key = [](const TCell& c) { return c.Value.Kind == TValueKind::Empty ? 2 : c.Value.Kind == TValueKind::Text ? 1 : 0; };
    // Stable, so rows with equal keys keep their order. The values 3, "a", blank, 1 come out as 1,
    // 3, "a", blank ascending and as "a", 3, 1, blank descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        int ka = key(a[0]), kb = key(b[0]);
        // Tested before the direction is looked at, which keeps blanks at the end of a descending
        // sort too; two blanks count as equal.
        if (ka == 2 || kb == 2) return ka < kb;
        if (ka != kb) return ascending ? ka < kb : ka > kb;
        bool less = ka == 1 ? a[0].Value.Text < b[0].Value.Text : a[0].Value.Number < b[0].Value.Number;
        bool greater = ka == 1 ? b[0].Value.Text < a[0].Value.Text : b[0].Value.Number < a[0].Value.Number;
        return ascending ? less : greater;
    });
    for (int r = s.Top; r <= s.Bottom; ++r)
        for (int c = s.Left; c <= s.Right; ++c) {
            const TCell& cell = rows[r - s.Top][c - s.Left];
            // An empty result must erase the place, or the cell that stood there before the sort
            // would remain.
            if (cell.Empty()) sheet.Erase(r, c);
            else sheet.At(r, c) = cell;
        }
    history_.End();
    Recalculate(book_);
}

// The loop behind the format bar: change edits copies of a cell's style and font, and the cell
// then points to the indexes of the results. All cells share one history step, so a single undo
// reverts the command. Places without a cell get one, so that they can carry the format.
template <class F> void TSpreadsheetCommands::EachSelectedStyle(const std::string& action, F&& change) {
    history_.Begin(action, ActiveSheet);
    for (int r = Selection.Top; r <= Selection.Bottom; ++r)
        for (int c = Selection.Left; c <= Selection.Right; ++c) {
            history_.Keep(r, c);
            TCell& cell = Sheet().At(r, c);
            TCellStyle style = book_.Styles.at(cell.Style);
            TFont font = book_.Fonts.at(style.Font);
            change(style, font);
            // The font comes first, because the style stores the font's index and must be complete
            // before its own index is looked up.
            style.Font = book_.FontIndex(font);
            cell.Style = book_.StyleIndex(style);
        }
    history_.End();
}

void TSpreadsheetCommands::SetFontName(const std::string& name) {
    EachSelectedStyle("Police", [&](TCellStyle&, TFont& f) { f.Name = name; });
}

void TSpreadsheetCommands::SetFontSize(int points) {
    // Sizes outside 1 to 409 are ignored without a history step. A point is 20 twips, so the
    // largest, 8180, fits the 16-bit field.
    if (points < 1 || points > 409) return;
    EachSelectedStyle("Taille de police", [&](TCellStyle&, TFont& f) { f.HeightTwips = uint16_t(points * 20); });
}

void TSpreadsheetCommands::SetFontColour(uint32_t rgb) {
    // Looked up once, before the loop, as the result is the same for every cell.
    uint16_t colour = book_.NearestColour(rgb);
    EachSelectedStyle("Couleur de police", [&](TCellStyle&, TFont& f) { f.Colour = colour; });
}

// Sets the attribute rather than toggling it, so a mixed selection ends up uniform.
void TSpreadsheetCommands::SetAttribute(TAttribute attribute, bool on) {
    EachSelectedStyle("Police", [&](TCellStyle&, TFont& f) {
        switch (attribute) {
        case TAttribute::Italic: f.Italic = on; break;
        case TAttribute::Bold: f.Bold = on; break;
        case TAttribute::Underline: f.Underline = on; break;
        case TAttribute::StrikeOut: f.StrikeOut = on; break;
        }
    });
}

void TSpreadsheetCommands::SetAlignment(THAlign align) {
    EachSelectedStyle("Alignement", [&](TCellStyle& s, TFont&) { s.HAlign = align; });
}

// Overwrites all four properties in every selected cell, including those that differed within the
// selection.
void TSpreadsheetCommands::SetCellFormat(const TCellFormat& format) {
    EachSelectedStyle("Format des cellules", [&](TCellStyle& s, TFont&) {
        s.Format = format.NumberFormat;
        s.HAlign = format.HAlign;
        s.VAlign = format.VAlign;
        s.Wrap = format.Wrap;
    });
}

TSpreadsheetCommands::TCellFormat TSpreadsheetCommands::CellFormat() const {
    // Goes through book_ because Sheet() is not const. A place without a cell reports style 0.
    const TCell* cell = book_.Sheet(ActiveSheet).Find(Selection.Top, Selection.Left);
    const TCellStyle& s = book_.Styles.at(cell ? cell->Style : 0);
    return {s.Format, s.HAlign, s.VAlign, s.Wrap};
}

// The new cell is built completely before the history opens, so a formula that fails to parse
// throws with the sheet and the undo list unchanged. Only "=" as the very first character makes a
// formula.
void TSpreadsheetCommands::SetCellText(int row, int col, const std::string& text) {
    TCell value;
    if (!text.empty() && text[0] == '=') {
        value.Formula = std::make_shared<TFormula>(ParseFormula(text));
    } else if (!text.empty()) {
        double d = 0;
        value.Value = ReadTypedNumber(text, d) ? TValue::Of(d) : TValue::Of(text);
    }
    history_.Begin("Saisie", ActiveSheet);
    history_.Keep(row, col);
    const TCell* old = Sheet().Find(row, col);
    // Typing replaces the content only; the style of the cell that was there carries over.
    value.Style = old ? old->Style : 0;
    if (value.Empty()) Sheet().Erase(row, col);
    else Sheet().At(row, col) = value;
    history_.End();
    Recalculate(book_);
}

std::string TSpreadsheetCommands::CellText(int row, int col) const {
    const TCell* cell = book_.Sheet(ActiveSheet).Find(row, col);
    if (!cell) return {};
    // The formula wins over its result, so that editing the shown text does not turn a formula
    // into a constant.
    return cell->Formula ? FormulaText(*cell->Formula) : DisplayText(cell->Value);
}

TSpreadsheetCommands::TFormatState TSpreadsheetCommands::FormatState() const {
    TFormatState state;
    const TCell* cell = book_.Sheet(ActiveSheet).Find(Selection.Top, Selection.Left);
    const TCellStyle& style = book_.Styles.at(cell ? cell->Style : 0);
    const TFont& font = book_.Fonts.at(style.Font);
    state.FontName = font.Name;
    // Whole points only: 210 twips, or 10.5 points, show as 10.
    state.FontSize = font.HeightTwips / 20;
    state.Colour = book_.ColourRgb(font.Colour);
    state.Bold = font.Bold, state.Italic = font.Italic, state.Underline = font.Underline,
    state.StrikeOut = font.StrikeOut;
    state.Align = style.HAlign;
    state.Text = CellText(Selection.Top, Selection.Left);
    return state;
}

}  // namespace vesora::notes
