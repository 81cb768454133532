// TFormMoverDiario: the dialog that turns the current alarm or task into a
// diary entry. A thin form over TRecordToDiary: the user adjusts the entry's
// date, description and notes; OK moves the record, Cancel leaves both
// tables and the diary query as they were. Each module's dialog is a
// subclass with its own name, texts and record date edit.
#pragma once

#include "foundation/forms/base_form.h"
#include "modules/calendar/common/record_to_diary.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vesora {

class tBotonFecha;

// What differs between the alarm's and the task's dialog (design texts).
struct TDiaryMoveForm {
    const char* ObjectName = "";
    int HelpContext = 0;
    const char* Caption = "";
    const char* Info = "";
    const char* RecordDateName = "";   // the read-only edit of the record's date
    const char* RecordDateLabel = "";
    const char* OkHint = "";
};

class TFormMoverDiario : public tFormBase {
    Q_OBJECT
public:
    TFormMoverDiario(TFormModuloDatos& module, TDataSet& records, TDataSet& diary, const TDiarySource& source,
                     const TDiaryMoveForm& form, QWidget* owner = nullptr);
    ~TFormMoverDiario() override;

    // Shows the dialog modally; its result (Accepted once the move ran).
    int Execute();

    QLabel* LblInfo;
    QLineEdit* edFecha;
    tBotonFecha* BtnFecha;
    QLineEdit* edFechaRegistro;
    QLineEdit* edDescripcion;
    QPlainTextEdit* mNotas;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    void BtnCancelarClick();

private:
    void StoreEdits();
    void UpdateOkButton();

    TDataSet& diary_;
    TRecordToDiary move_;
    bool ready_ = false;
    // Set once the move ran: closing then asks nothing.
    bool moved_ = false;
};

}  // namespace vesora
