// The record view (page 0) of a calendar module window, built row by row:
// read-only, its categories and field rows named after their fields, each
// field row captioned by the field's display label; the event row shows the
// type's picture and name, and the contact row's button edits the linked
// contact.
#pragma once

#include <string>

#include "platform/grid/record_view.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

class TRecordViewRows {
public:
    // Makes the view (its owner is whoever adopts the widget).
    TRecordViewRows(TDataSet& query, int rowHeaderWidth);

    grid::TRecordView* View() const { return view_; }
    grid::TRecordViewRow* Category(const char* name, const std::string& caption);
    grid::TRecordViewRow* Editor(grid::TRecordViewRow* parent, const char* field);
    grid::TRecordViewRow* EventRow(grid::TRecordViewRow* parent, TFormModuloDatos& module);
    grid::TRecordViewRow* ContactRow(grid::TRecordViewRow* parent);

private:
    TDataSet& query_;
    grid::TRecordView* view_;
};

}  // namespace vesora
