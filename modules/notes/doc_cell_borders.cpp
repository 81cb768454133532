/*
 * Edits the border lines of table cells. The fields open on the sides of the cursor's cell, and
 * Apply writes the chosen sides into the cells of the selection. shown_ keeps the opening state,
 * by which Apply tells a change from none.
 */
#include "modules/notes/doc_cell_borders.h"

#include <QTextTable>

#include "platform/richtext/rich_document.h"

namespace vesora::notes {

namespace {

richtext::TParagraphBorders SidesOf(const QTextCursor& cursor) {
    if (QTextTable* table = cursor.currentTable())
        if (auto own = richtext::CellBordersOf(table->cellAt(cursor).format().toTableCellFormat())) return *own;
    const richtext::TBorder grid{richtext::bsSingle, 0, 0, std::nullopt};
    return {grid, grid, grid, grid};
}

}  // namespace

// shown_ is declared before fields_ and so is built first; fields_ reads it here, so that order
// must stay.
TCellBorderFields::TCellBorderFields(QWidget* owner, QFormLayout* layout, const QTextCursor& cursor)
    : shown_(SidesOf(cursor)), fields_(owner, layout, shown_) {}

void TCellBorderFields::Apply(const QTextCursor& cursor) const {
    const richtext::TParagraphBorders sides = fields_.Result();
    QTextTable* table = cursor.currentTable();
    // Writing unchanged sides would give cells that follow the table's grid borders of their own.
    if (table == nullptr || sides == shown_) return;
    int firstRow = table->cellAt(cursor).row(), rows = 1, firstColumn = table->cellAt(cursor).column(), columns = 1;
    // Without a selection of several cells the ranges keep their starting values, the cursor's
    // cell alone.
    if (cursor.hasComplexSelection()) cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid()) continue;
            // format() returns a copy, so the changed format has to be set back; its other
            // properties are kept.
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            richtext::SetCellBorders(f, sides);
            cell.setFormat(f);
        }
}

}  // namespace vesora::notes
