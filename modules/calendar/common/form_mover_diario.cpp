// The move-to-diary dialog's widgets and wiring.
#include "modules/calendar/common/form_mover_diario.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/forms/memo_handlers.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/editor_fields.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

// Edits a prepared diary entry directly in the diary's fields and leaves the move itself to move_.
// The constructor builds and connects the widgets; Execute then has move_ show the entry, fills
// the edits from its fields and runs the dialog modally. While ready_ is set, a change in an edit
// goes through StoreEdits into the fields, after which move_ decides whether OK is enabled. moved_
// tells the close query that the entry was accepted and needs no question.
TFormMoverDiario::TFormMoverDiario(TFormModuloDatos& module, TDataSet& records, TDataSet& diary,
                                   const TDiarySource& source, const TDiaryMoveForm& form, QWidget* owner)
    : tFormBase(owner), diary_(diary), move_(module, records, diary, source) {
    setObjectName(QString::fromUtf8(form.ObjectName));
    HelpContext = form.HelpContext;
    setWindowTitle(QString::fromUtf8(form.Caption));
    auto* outer = new QVBoxLayout(this);
    LblInfo = new QLabel(QString::fromUtf8(form.Info));
    LblInfo->setObjectName("LblInfo");
    LblInfo->setWordWrap(true);
    outer->addWidget(LblInfo);
    auto* grid = new QGridLayout;
    edFecha = new QLineEdit;
    edFecha->setObjectName("edFecha");
    BtnFecha = new tBotonFecha;
    BtnFecha->setObjectName("BtnFecha");
    BtnFecha->Titulo = "Fecha de la anotación en el diario";
    BtnFecha->SetEditComp(edFecha);
    // The entry needs its date: neither the edit nor the date button leaves it blank.
    BtnFecha->fVacia = false;
    edFechaRegistro = new QLineEdit;
    edFechaRegistro->setObjectName(QString::fromUtf8(form.RecordDateName));
    edFechaRegistro->setReadOnly(true);
    edDescripcion = new QLineEdit;
    edDescripcion->setObjectName("edDescripcion");
    mNotas = new QPlainTextEdit;
    mNotas->setObjectName("mNotas");
    auto label = [](const char* name, const char* text, QWidget* buddy) {
        auto* shown = new QLabel(QString::fromUtf8(text));
        shown->setObjectName(name);
        shown->setBuddy(buddy);
        return shown;
    };
    grid->addWidget(label("LblFecha", "&Fecha en el Diario", edFecha), 0, 0);
    grid->addWidget(edFecha, 0, 1);
    grid->addWidget(BtnFecha, 0, 2);
    // The label's name is the edit's without its first two characters, so edFechaRegistro gives
    // LblFechaRegistro. RecordDateName must therefore have at least two characters.
    grid->addWidget(label(("Lbl" + std::string(form.RecordDateName + 2)).c_str(), form.RecordDateLabel,
                          edFechaRegistro),
                    0, 3);
    grid->addWidget(edFechaRegistro, 0, 4);
    grid->addWidget(label("LblDescripcion", "&Descripción", edDescripcion), 1, 0);
    grid->addWidget(edDescripcion, 1, 1, 1, 4);
    grid->addWidget(label("LblNotas", "&Notas", mNotas), 2, 0);
    grid->addWidget(mNotas, 3, 0, 1, 5);
    outer->addLayout(grid);
    const EditorFields::TOkCancel okCancel = EditorFields::AddOkCancel(*outer);
    BtnAceptar = okCancel.Ok;
    BtnCancelar = okCancel.Cancel;
    BtnAceptar->setToolTip(QString::fromUtf8(form.OkHint));

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    // The record's date edit is left out: it is read-only and its text is never stored.
    for (QLineEdit* edit : {edFecha, edDescripcion})
        connect(edit, &QLineEdit::textChanged, this, [this] { StoreEdits(); });
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] { StoreEdits(); });
    UtilSistema::AttachDateMaskEditValidation(edFecha, false);
    AttachMemoHandlers(module, *mNotas, module.DataSource("DsDiario"), "Notas");
    // Every way of closing (Annuler, Escape, the close box) asks before the
    // prepared entry is given up.
    OnCloseQuery = [this](bool& canClose) {
        // Nothing is asked before the edits are filled, while the dialog is hidden or after the
        // move has run.
        if (!ready_ || !isVisible() || moved_) return;
        // The focus leaves the current edit first, so whatever that edit does on losing it is done
        // before Modified is read.
        BtnCancelar->setFocus();
        if (move_.Modified() && !UtilSistema::ConfirmCancelChanges()) canClose = false;
    };
}

TFormMoverDiario::~TFormMoverDiario() = default;

int TFormMoverDiario::Execute() {
    // This must come before the edits are filled, because they take their texts from the diary's
    // current record.
    move_.Show();
    edFechaRegistro->setText(ui::Q(move_.RecordDateText()));
    TField& date = *diary_.FieldByName("Fecha");
    edFecha->setText(date.IsNull() ? QString() : ui::Q(DateToStr(date.AsDateTime())));
    edDescripcion->setText(ui::Q(diary_.FieldByName("Descripcion")->AsString()));
    mNotas->setPlainText(ui::Q(diary_.FieldByName("Notas")->AsString()));
    // Set only after all the edits are filled. setText raises textChanged, so with the flag
    // already set, filling in the date would make StoreEdits write the still empty description and
    // notes over the entry's own.
    ready_ = true;
    UpdateOkButton();
    edFecha->setFocus();
    const int result = ui::CurrentDialogs().ExecModal(*this);
    // From here on, changes in the edits no longer reach the diary's fields, which move_ is about
    // to close.
    ready_ = false;
    move_.Close();
    return result;
}

// Writes all three fields whichever edit changed, with an empty text stored as null, and then
// updates the OK button from the new values.
void TFormMoverDiario::StoreEdits() {
    if (!ready_) return;
    TDateTime date = 0;
    // A text that is not a date, such as one half typed, clears the field instead of leaving the
    // previous date in it, so the entry never keeps a date the user no longer sees.
    if (TryStrToDate(ui::S(edFecha->displayText()), date))
        diary_.FieldByName("Fecha")->SetAsDateTime(CalendarFields::DateOnly(date));
    else
        diary_.FieldByName("Fecha")->Clear();
    const std::string description = ui::S(edDescripcion->text());
    if (description.empty())
        diary_.FieldByName("Descripcion")->Clear();
    else
        diary_.FieldByName("Descripcion")->SetAsString(description);
    const std::string notes = ui::S(mNotas->toPlainText());
    if (notes.empty())
        diary_.FieldByName("Notas")->Clear();
    else
        diary_.FieldByName("Notas")->SetAsString(notes);
    UpdateOkButton();
}

void TFormMoverDiario::UpdateOkButton() { BtnAceptar->setEnabled(move_.CanAccept()); }

void TFormMoverDiario::BtnAceptarClick() {
    BtnAceptar->setFocus();
    std::string empty;
    const auto result = move_.Accept(
        Avisos::CurrentBoxes(),
        [](std::exception_ptr error, const std::string& text) {
            Excepciones::ExcepcionGlobal().HandleException(error, text);
        },
        &empty);
    // The dialog stays open, and empty holds the object name of the widget to fill in. The object
    // names set in the constructor must therefore match the names Accept returns; with an unknown
    // name the focus stays on OK.
    if (result == TRecordToDiary::TResult::Incomplete) {
        if (QWidget* widget = findChild<QWidget*>(ui::Q(empty))) widget->setFocus();
        return;
    }
    if (result == TRecordToDiary::TResult::Declined) return;
    // Set before accept, because closing can run OnCloseQuery, which would otherwise ask about
    // giving up an entry already moved.
    moved_ = true;
    accept();
}

// The question about unsaved changes is not asked here but in OnCloseQuery, which serves the other
// ways of closing too.
void TFormMoverDiario::BtnCancelarClick() {
    BtnCancelar->setFocus();
    reject();
}

}  // namespace vesora
