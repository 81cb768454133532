/*
 * Builds a read-only record view for a dataset, with category rows and field rows hung under them.
 * Editor makes the plain field row, and EventRow and ContactRow start from it, then turn it into a
 * picture lookup or a memo with a button. The dataset is held by reference and is asked only for
 * display labels here. Both special rows depend on the shared form that FormComun returns and cope
 * with its absence.
 */
#include "modules/calendar/common/record_view_rows.h"

#include <QAction>

#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/form_comun.h"

namespace vesora {

TRecordViewRows::TRecordViewRows(TDataSet& query, int rowHeaderWidth) : query_(query), view_(new grid::TRecordView) {
    view_->setObjectName("cxVerticalGrid");
    view_->Options.RowHeaderWidth = rowHeaderWidth;
    view_->Options.Editing = false;
    view_->Options.Inserting = false;
    view_->Options.Deleting = false;
}

grid::TRecordViewRow* TRecordViewRows::Category(const char* name, const std::string& caption) {
    grid::TRecordViewRow* row = view_->CreateRow(grid::TRecordRowKind::Category, name);
    row->Caption = caption;
    return row;
}

grid::TRecordViewRow* TRecordViewRows::Editor(grid::TRecordViewRow* parent, const char* field) {
    grid::TRecordViewRow* row = view_->CreateRow(grid::TRecordRowKind::Editor, std::string("row") + field, parent);
    row->Editor.FieldName = field;
    const TField* shown = query_.FindField(field);
    // A field the dataset does not have still gets its row, captioned with the raw field name.
    row->Editor.Caption = shown != nullptr ? shown->DisplayLabel() : field;
    row->Editor.ReadOnly = true;
    return row;
}

grid::TRecordViewRow* TRecordViewRows::EventRow(grid::TRecordViewRow* parent, TFormModuloDatos& module) {
    grid::TRecordViewRow* event = Editor(parent, "pEvento");
    event->Editor.Caption = "Événement";
    // Without the shared form there is no image list, so the row keeps showing the plain pEvento
    // value.
    if (TFormComun* comun = FormComun())
        UtilDevExpress::SetupLookupImageRow(*event, &comun->ilEventos, module.Dataset("TblEventosImg"), "IdRegistro",
                                            "IndIcono", "sEvento", 0);
    return event;
}

grid::TRecordViewRow* TRecordViewRows::ContactRow(grid::TRecordViewRow* parent) {
    grid::TRecordViewRow* contact = Editor(parent, "sContacto");
    // The form and its action are looked up at each click, not when the row is built. If either is
    // absent, the click does nothing.
    UtilDevExpress::SetupMemoButtonRow(*contact, nullptr, -1, [](int) {
        TFormComun* comun = FormComun();
        if (QAction* edit = comun != nullptr ? comun->Action("AccEditarContactoAsociado") : nullptr) edit->trigger();
    });
    return contact;
}

}  // namespace vesora
