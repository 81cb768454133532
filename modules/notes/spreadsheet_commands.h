// What the spreadsheet editor's commands do to the workbook: the selection
// box text, summaries under the selection, the twelve border entries,
// merging, hiding, inserting and deleting cells, rows and columns, sorting,
// and the font and alignment of the selected cells. Every change goes
// through the undo history. No widgets: the editor window calls these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sheet/undo_history.h"
#include "platform/sheet/workbook.h"

namespace vesora::notes {

using sheet::TRange;

// The text of the selection box: "C3" padded with 12 blanks, "A1 x C5"
// with 6 (texts of 2 or 3 and of 7 to 9 characters are padded).
std::string SelectionBoxText(const TRange& selection);

// Summary functions by the tag of their command.
enum class TSummary { Sum = 0, Average = 1, Count = 2, Max = 3, Min = 4 };

// Shift modes of inserting and deleting cells.
enum class TShiftMode { Horizontal = 0, Vertical = 1, EntireColumn = 2, EntireRow = 3 };

// The last line of the undo or redo list for `highlighted` items.
std::string UndoListLastLine(bool redo, int highlighted);

class TSpreadsheetCommands {
public:
    TSpreadsheetCommands(sheet::TWorkbook& book, sheet::TUndoHistory& history) : book_(book), history_(history) {}

    int ActiveSheet = 0;
    TRange Selection{0, 0, 0, 0};

    // Writes "=SUM(B2:B5)" (or the chosen function) into the cell under the
    // selection's bottom-right cell and recalculates. Returns the French
    // message when the sheet has no row below the selection, else empty.
    std::string Summary(TSummary function);

    // One of the twelve entries of the borders menu.
    void Borders(int entry);

    void Merge();
    void Split();
    void HideRows(bool hide);
    void HideColumns(bool hide);
    void InsertCells(TShiftMode mode);
    void DeleteCells(TShiftMode mode);
    void Sort(bool ascending);

    // The format bar: font, colour and attributes for every selected cell.
    void SetFontName(const std::string& name);
    void SetFontSize(int points);
    void SetFontColour(uint32_t rgb);  // the palette's nearest colour
    enum class TAttribute { Italic, Bold, Underline, StrikeOut };
    void SetAttribute(TAttribute attribute, bool on);
    void SetAlignment(sheet::THAlign align);

    // The cell-format dialog's choices for every selected cell: a built-in
    // number format (0 general, 1 "0", 2 "0.00", 3 "#,##0", 4 "#,##0.00",
    // 9 "0%", 10 "0.00%", 14 the short date), the alignments and wrapping.
    struct TCellFormat {
        uint16_t NumberFormat = 0;
        sheet::THAlign HAlign = sheet::THAlign::General;
        uint8_t VAlign = 2;  // 0 top, 1 centre, 2 bottom
        bool Wrap = false;
    };
    void SetCellFormat(const TCellFormat& format);
    // The format of the selection's top-left cell.
    TCellFormat CellFormat() const;

    // Writes a typed text into a cell: "=..." is a formula (TFormulaError
    // on a bad one), a number ("30,5" or "30.5") is a number, anything else
    // text.
    void SetCellText(int row, int col, const std::string& text);
    // What the cell text edit shows for a cell: its formula or its value.
    std::string CellText(int row, int col) const;

    // The format bar's state from the selection's top-left cell.
    struct TFormatState {
        std::string FontName;
        int FontSize = 10;
        uint32_t Colour = 0;  // RGB; black unless a palette colour
        bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
        sheet::THAlign Align = sheet::THAlign::General;
        std::string Text;
    };
    TFormatState FormatState() const;

private:
    sheet::TSheet& Sheet() { return book_.Sheet(ActiveSheet); }
    template <class F> void EachSelectedStyle(const std::string& action, F&& change);

    sheet::TWorkbook& book_;
    sheet::TUndoHistory& history_;
};

}  // namespace vesora::notes
