// The contacts query's current record for the window's rules.
#include "modules/contacts/contact_record.h"

#include "foundation/grid_memo.h"
#include "foundation/windows/memo_grid.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::Direcciones {

std::string TDataSetContact::Text(const std::string& field) const {
    // Without a record, a known field or a value the answer is the same empty string, so callers
    // cannot tell these cases apart.
    if (dataSet_.IsEmpty()) return "";
    const TField* found = dataSet_.FindField(field);
    if (found == nullptr || found->IsNull()) return "";
    // A memo shows its text, not the grid's "(MEMO)".
    if (found->DataType() == ftMemo || found->DataType() == ftFmtMemo) return found->AsString();
    return found->DisplayText();
}

bool TDataSetContact::Filled(const std::string& field) const {
    if (dataSet_.IsEmpty()) return false;
    const TField* found = dataSet_.FindField(field);
    if (found == nullptr || found->IsNull()) return false;
    // Numeric types share one test through AsFloat, so a stored 0 counts as not filled while -1
    // counts as filled. A text that is not null falls to the default and is filled even when it is
    // empty.
    switch (found->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency:
            return found->AsFloat() != 0;
        case ftBoolean:
            return found->AsBoolean();
        default:
            return true;
    }
}

// Needs no current record, since a label belongs to the field; an unknown field gives back its own
// name.
std::string TDataSetContact::Label(const std::string& field) const {
    const TField* found = dataSet_.FindField(field);
    return found != nullptr ? found->DisplayLabel() : field;
}

std::vector<std::string> TDataSetContact::MemoRow(const std::string& field, int columns, int row) const {
    std::vector<std::string> cells;
    // An empty dataset or an unknown field gives no cells, and the memo reader is not called.
    if (dataSet_.IsEmpty() || dataSet_.FindField(field) == nullptr) return cells;
    const GridMemoNoDevExp::TDataSetMemo memo(dataSet_);
    // Cells come as stored: menus and marks read no protected column.
    GridMemoNoDevExp::ReadMemoRow(memo, field, columns, {}, cells, row, {});
    return cells;
}

}  // namespace vesora::Direcciones
