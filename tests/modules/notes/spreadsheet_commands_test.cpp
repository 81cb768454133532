// The spreadsheet editor's commands on a small book: the selection box,
// summaries, the border entries, structure commands with undo and redo.
#include <gtest/gtest.h>

#include "modules/notes/spreadsheet_commands.h"
#include "platform/sheet/evaluator.h"

namespace vesora::notes {
namespace {

using namespace sheet;

// Runs the editing commands on an in-memory workbook with no window, then checks the texts,
// styles, merges and undo steps they leave behind. A test sets the selection, calls a command that
// works on it and reads the outcome through CellText or from the book itself. The history and the
// commands are built on the same book, so Book has to stay the first member: members are
// initialised in declaration order.
struct TBookFixture {
    TWorkbook Book;
    TUndoHistory History{Book};
    TSpreadsheetCommands Commands{Book, History};
};

TEST(SpreadsheetCommands, SelectionBoxPadsShortTexts) {
    // Ranges are top row, left column, bottom row, right column, counted from 0, so {0, 0, 99, 27}
    // is A1 to AB100. The padding shrinks as the text grows: 12 spaces before "C3", 6 before the
    // seven characters of "A1 x C5", none before ten.
    struct { TRange Selection; const char* Text; } cases[] = {
        {{2, 2, 2, 2}, "            C3"},
        {{0, 0, 4, 2}, "      A1 x C5"},
        {{9, 0, 9, 0}, "            A10"},
        {{0, 0, 99, 27}, "A1 x AB100"},
        {{65535, 255, 65535, 255}, "      IV65536"},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectionBoxText(c.Selection), c.Text);
}

TEST(SpreadsheetCommands, SummaryGoesUnderTheSelection) {
    TBookFixture f;
    for (int r = 1; r <= 4; ++r) f.Commands.SetCellText(r, 1, std::to_string(r * 10));
    f.Commands.Selection = {1, 1, 4, 1};  // B2:B5
    // An empty string means the summary was written; a refusal returns the message to show
    // instead.
    EXPECT_EQ(f.Commands.Summary(TSummary::Sum), "");
    EXPECT_EQ(f.Commands.CellText(5, 1), "=SUM(B2:B5)");
    // The formula is evaluated as soon as it is written: 10 + 20 + 30 + 40 = 100.
    EXPECT_EQ(f.Book.Sheet(0).Find(5, 1)->Value, TValue::Of(100.0));

    f.Commands.Selection = {1, 0, 4, 1};  // A2:B5: under the right edge
    f.Commands.Summary(TSummary::Average);
    EXPECT_EQ(f.Commands.CellText(5, 1), "=AVERAGE(A2:B5)");
    // A single cell is written as B3, not B3:B3, and the result replaces the 30 that stood in B4.
    f.Commands.Selection = {2, 1, 2, 1};
    f.Commands.Summary(TSummary::Min);
    EXPECT_EQ(f.Commands.CellText(3, 1), "=MIN(B3)");

    // Nothing below the last row: refused with a message, nothing written.
    f.Commands.Selection = {65530, 3, 65535, 3};
    // The selection ends on row index 65535, so the result would need index 65536, which the sheet
    // does not have.
    EXPECT_FALSE(f.Commands.Summary(TSummary::Count).empty());
    EXPECT_EQ(f.Book.Sheet(0).Find(65535, 3), nullptr);

    // A typed formula that does not read is refused.
    EXPECT_THROW(f.Commands.SetCellText(0, 0, "=SUM(A1"), TFormulaError);
}

// The edge styles around and inside a 3 x 3 selection at B2:D4, drawn as
// the left and top edges of the cells B2..E5.
std::string Lines(TBookFixture& f) {
    std::string out;
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            const TCell* cell = f.Book.Sheet(0).Find(r, c);
            // Find gives null for a cell that was never created; such a cell counts as having
            // style 0.
            const TCellStyle& s = f.Book.Styles.at(cell ? cell->Style : 0);
            // A right or bottom edge is read as the left or top edge of the next cell, which is
            // why a 3 x 3 selection needs 4 x 4 pairs. "01" is a cell with a thin top edge and no
            // left one.
            out += std::to_string(s.Left.Style) + std::to_string(s.Top.Style) + " ";
        }
        out += "/";
    }
    return out;
}

TEST(SpreadsheetCommands, BorderEntries) {
    TBookFixture f;
    f.Commands.Selection = {1, 1, 3, 3};
    f.Commands.Borders(5);
    // Entry 5 draws the whole grid: the fourth pair of a row holds the selection's right edge, the
    // fourth row its bottom edge.
    EXPECT_EQ(Lines(f), "11 11 11 10 /11 11 11 10 /11 11 11 10 /01 01 01 00 /");
    f.Commands.Borders(3);  // only the bottom line, thin; the rest unchanged
    EXPECT_EQ(Lines(f), "11 11 11 10 /11 11 11 10 /11 11 11 10 /01 01 01 00 /");
    f.Commands.Borders(4);  // bottom thick
    EXPECT_EQ(Lines(f), "11 11 11 10 /11 11 11 10 /11 11 11 10 /05 05 05 00 /");
    f.Commands.Borders(0);
    EXPECT_EQ(Lines(f), "00 00 00 00 /00 00 00 00 /00 00 00 00 /00 00 00 00 /");
    EXPECT_EQ(f.History.UndoNames().front(), "Changement des bordures");
    // One undo takes back the clearing alone, so the thick bottom line from entry 4 returns along
    // with the thin grid.
    f.History.Undo();
    EXPECT_EQ(Lines(f), "11 11 11 10 /11 11 11 10 /11 11 11 10 /05 05 05 00 /");

    // At the sheet's last row and column the far edges are skipped.
    f.Commands.Selection = {65534, 254, 65535, 255};
    f.Commands.Borders(11);
    const TCellStyle& corner = f.Book.Styles.at(f.Book.Sheet(0).Find(65534, 254)->Style);
    EXPECT_EQ(corner.Left.Style, 5);
    EXPECT_EQ(corner.Top.Style, 5);
}

TEST(SpreadsheetCommands, StructureCommandsUndoAndRedo) {
    TBookFixture f;
    f.Commands.SetCellText(0, 0, "1");
    f.Commands.SetCellText(1, 0, "2");
    f.Commands.SetCellText(2, 0, "=SUM(A1:A2)");
    f.Commands.Selection = {1, 0, 1, 0};
    f.Commands.InsertCells(TShiftMode::EntireRow);
    // The new row falls inside A1:A2, so the "2" moves to A3, the formula to A4, and its range
    // stretches to A1:A3. Deleting the same row shrinks it back.
    EXPECT_EQ(f.Commands.CellText(3, 0), "=SUM(A1:A3)");
    f.Commands.DeleteCells(TShiftMode::EntireRow);
    EXPECT_EQ(f.Commands.CellText(2, 0), "=SUM(A1:A2)");
    f.Commands.Selection = {0, 0, 0, 0};
    f.Commands.InsertCells(TShiftMode::Horizontal);
    EXPECT_EQ(f.Commands.CellText(0, 1), "1");
    EXPECT_EQ(f.Commands.CellText(0, 0), "");
    f.Commands.Selection = {0, 0, 1, 1};
    f.Commands.Merge();
    EXPECT_EQ(f.Book.Sheet(0).Merges, (std::vector<TRange>{{0, 0, 1, 1}}));
    f.Commands.HideRows(true);
    EXPECT_TRUE(f.Book.Sheet(0).RowHidden(1));

    // The earlier row insertion and deletion stay done, since three steps reach back only to the
    // horizontal shift.
    EXPECT_EQ(f.History.Undo(3), 3);  // hide, merge, insert cells
    EXPECT_EQ(f.Commands.CellText(0, 0), "1");
    EXPECT_TRUE(f.Book.Sheet(0).Merges.empty());
    EXPECT_FALSE(f.Book.Sheet(0).RowHidden(1));
    EXPECT_EQ(f.History.RedoNames().size(), 3u);
    EXPECT_EQ(UndoListLastLine(true, 2), "Répéter 2 actions");
    EXPECT_EQ(UndoListLastLine(false, 0), "Annuler");
    // Redo replays the oldest undone step first: the cell insertion, then the merge. The hiding of
    // rows is left waiting.
    f.History.Redo(2);
    EXPECT_EQ(f.Book.Sheet(0).Merges.size(), 1u);
    EXPECT_FALSE(f.Book.Sheet(0).RowHidden(1));
    f.Commands.SetCellText(5, 5, "x");  // a new action empties the redo list
    EXPECT_FALSE(f.History.CanRedo());
}

TEST(SpreadsheetCommands, UndoKeepsAtMostItsLimit) {
    TWorkbook book;
    TUndoHistory history(book, 3);
    TSpreadsheetCommands commands(book, history);
    for (int i = 0; i < 5; ++i) commands.SetCellText(0, 0, std::to_string(i));
    // Five writes leave three undo steps; taking back 4, 3 and 2 ends on "1", however many steps
    // are asked for.
    EXPECT_EQ(history.Undo(10), 3);
    EXPECT_EQ(commands.CellText(0, 0), "1");
}

TEST(SpreadsheetCommands, SortAndFormat) {
    TBookFixture f;
    const char* values[] = {"3", "b", "1", "a", "2"};
    for (int r = 0; r < 5; ++r) {
        f.Commands.SetCellText(r, 0, values[r]);
        // Column B keeps the row each value started in, so the test can see that whole rows move
        // together.
        f.Commands.SetCellText(r, 1, std::to_string(r));
    }
    f.Commands.Selection = {0, 0, 5, 1};  // with a blank row at the end
    f.Commands.Sort(true);
    std::string order;
    for (int r = 0; r < 6; ++r) order += f.Commands.CellText(r, 0) + f.Commands.CellText(r, 1) + " ";
    // Numbers come before texts and the blank row last: "12" is the value 1 from row 2. Descending
    // order reverses the values but still leaves the blank row at the end.
    EXPECT_EQ(order, "12 24 30 a3 b1  ");
    f.Commands.Sort(false);
    order.clear();
    for (int r = 0; r < 6; ++r) order += f.Commands.CellText(r, 0) + " ";
    EXPECT_EQ(order, "b a 3 2 1  ");

    f.Commands.Selection = {0, 0, 1, 1};
    f.Commands.SetAttribute(TSpreadsheetCommands::TAttribute::Bold, true);
    f.Commands.SetFontColour(0xFE0000);
    f.Commands.SetAlignment(THAlign::Right);
    f.Commands.SetFontSize(14);
    auto state = f.Commands.FormatState();
    EXPECT_TRUE(state.Bold);
    // The colour read back is 0xFF0000, not the 0xFE0000 asked for, so callers cannot count on an
    // exact match.
    EXPECT_EQ(state.Colour, 0xFF0000u);
    EXPECT_EQ(state.Align, THAlign::Right);
    EXPECT_EQ(state.FontSize, 14);
    EXPECT_EQ(state.FontName, "Tahoma");
    EXPECT_EQ(state.Text, "b");
}

}  // namespace
}  // namespace vesora::notes
