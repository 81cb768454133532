// The workbook held in memory: sheets of cells, the shared tables of fonts,
// cell styles and number formats, and the 56-colour palette. Everything a
// stored ".xls" book carries that the editor shows or changes lives here;
// the reader and the writer translate between this and the file's records.
//
// Limits are the file format's: 65,536 rows and 256 columns per sheet. A
// cell's style and a style's font are indexes into the book's tables; the
// reader only ever stores indexes that exist.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sheet/formula.h"

namespace vesora::sheet {

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
inline constexpr int kPaletteSize = 56;
// Colour indexes 8..63 name palette entries; 0x7FFF is the automatic colour.
inline constexpr uint16_t kPaletteBase = 8;
inline constexpr uint16_t kAutomaticColour = 0x7FFF;
inline constexpr size_t kMaxSheetName = 31;  // UTF-16 units, as the file counts
// Days from the 1899 origin to the 1904 one.
inline constexpr int kDays1904 = 1462;

struct TFont {
    std::string Name = "Tahoma";
    uint16_t HeightTwips = 200;  // 10 points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint16_t Colour = kAutomaticColour;
    bool operator==(const TFont&) const = default;
};

// Line styles of one edge as the file stores them: 0 none, 1 thin, 2 medium,
// 5 thick, and the dashed and double variants up to 13.
struct TBorder {
    uint8_t Style = 0;
    uint16_t Colour = kPaletteBase;
    bool operator==(const TBorder&) const = default;
};

// Horizontal alignment as stored: 0 general, 1 left, 2 centre, 3 right.
enum class THAlign : uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };

struct TCellStyle {
    uint16_t Font = 0;
    uint16_t Format = 0;  // 0 "General"; 164 and above are the book's own codes
    THAlign HAlign = THAlign::General;
    uint8_t VAlign = 2;  // bottom
    bool Wrap = false;
    TBorder Left, Right, Top, Bottom;
    uint16_t FillPattern = 0;
    uint16_t FillColour = 64;
    bool operator==(const TCellStyle&) const = default;
};

struct TCell {
    TValue Value;
    std::shared_ptr<TFormula> Formula;  // null for a constant
    uint16_t Style = 0;
    bool Empty() const { return Value.Kind == TValueKind::Empty && !Formula && Style == 0; }
};

struct TRange {
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
    bool operator==(const TRange&) const = default;
    bool Contains(int row, int col) const {
        return row >= Top && row <= Bottom && col >= Left && col <= Right;
    }
};

class TSheet {
public:
    explicit TSheet(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::vector<TRange> Merges;
    std::map<int, uint16_t> ColumnWidths;  // 1/256 of a character
    std::map<int, uint16_t> RowHeights;    // twips
    std::vector<bool> HiddenColumns = std::vector<bool>(kMaxColumns);
    std::map<int, bool> HiddenRows;
    bool ReadOnly = false;

    // Null when the cell was never written.
    const TCell* Find(int row, int col) const;
    // Creates the cell when needed; throws std::out_of_range outside the sheet.
    TCell& At(int row, int col);
    void Erase(int row, int col);

    // Rows that hold at least one cell, with the last used column + 1 (0 for none).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount(int row) const;
    // The used area; an empty sheet gives {0,0,-1,-1}.
    TRange UsedRange() const;

    bool RowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);

    template <class F> void ForEach(F&& f) const {
        for (int r = 0; r < RowCount(); ++r)
            for (int c = 0; c < ColumnCount(r); ++c)
                if (!rows_[r][c].Empty()) f(r, c, rows_[r][c]);
    }
    template <class F> void ForEachMutable(F&& f) {
        for (int r = 0; r < RowCount(); ++r)
            for (int c = 0; c < ColumnCount(r); ++c)
                if (!rows_[r][c].Empty()) f(r, c, rows_[r][c]);
    }

    // Moves rows [at, end) down by count (count > 0) or removes count rows
    // from at (count < 0); cells pushed past the last row are dropped.
    void ShiftRows(int at, int count);
    void ShiftColumns(int at, int count);

private:
    std::vector<std::vector<TCell>> rows_;
};

using TPalette = std::array<uint32_t, kPaletteSize>;  // 0xRRGGBB
const TPalette& DefaultPalette();

class TWorkbook {
public:
    TWorkbook();  // one empty sheet named "Feuille 1"

    std::vector<std::unique_ptr<TSheet>> Sheets;
    std::vector<TFont> Fonts;        // index 0 is the default cell font
    std::vector<TCellStyle> Styles;  // index 0 is the default style
    std::map<uint16_t, std::string> Formats;  // the book's own number formats
    TPalette Palette = DefaultPalette();
    uint16_t DefaultColumnWidth = 8;  // characters
    uint16_t DefaultRowHeight = 255;  // twips
    // Day numbers count from 1 January 1904 (day 0) instead of 30 December
    // 1899: the same date is 1,462 lower. Kept as the file says, so that a
    // book saved again keeps its dates.
    bool Date1904 = false;
    // Set by the reader when the file held parts it does not keep (chart
    // sheets, shared or array formulas): saving would lose them.
    bool Incomplete = false;

    TSheet& Sheet(int index) { return *Sheets.at(index); }
    const TSheet& Sheet(int index) const { return *Sheets.at(index); }
    int SheetCount() const { return static_cast<int>(Sheets.size()); }
    // Sheet names compare without case, as the file format's readers do.
    int FindSheet(const std::string& name) const;
    // Why `name` cannot name the sheet at index `sheet` (-1: a new sheet), in
    // French; empty when it can: not empty, at most 31 characters, none of
    // / \ [ ] ? : * nor a control character, no apostrophe first or last,
    // no other sheet of the same name in any case.
    std::string SheetNameError(const std::string& name, int sheet = -1) const;

    // Empties the book to `pages` sheets named "<word> 1", "<word> 2"...
    void Clear(int pages, const std::string& word = "Feuille");

    // The index of an equal style or font, added when missing.
    uint16_t StyleIndex(const TCellStyle& style);
    uint16_t FontIndex(const TFont& font);

    // The palette entry (as a colour index 8..63) nearest to an RGB colour.
    uint16_t NearestColour(uint32_t rgb) const;
    uint32_t ColourRgb(uint16_t index) const;

    // Inserts (count > 0) or deletes (count < 0) whole rows or columns of
    // one sheet, moving cells, merges, sizes and hidden marks, and adjusting
    // every formula of the book that refers to them.
    void ShiftRows(int sheet, int at, int count);
    void ShiftColumns(int sheet, int at, int count);
};

}  // namespace vesora::sheet
