// The sides of the selected table cells in the borders dialog: each cell
// may draw its own top, bottom, left and right lines instead of the
// table's grid.
#pragma once

#include <QFormLayout>
#include <QTextCursor>

#include "modules/notes/doc_styles.h"

namespace vesora::notes {

class TCellBorderFields {
public:
    // Shows the sides of the cursor's cell (the grid's single lines when
    // it has none of its own).
    TCellBorderFields(QWidget* owner, QFormLayout* layout, const QTextCursor& cursor);
    // Lays the sides chosen over every selected cell (the cursor's cell
    // without a selection); nothing when the fields were left as shown.
    void Apply(const QTextCursor& cursor) const;

private:
    richtext::TParagraphBorders shown_;
    TBorderFields fields_;
};

}  // namespace vesora::notes
