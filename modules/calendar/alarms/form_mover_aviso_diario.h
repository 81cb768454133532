// TFormMoverAvisoDiario: the dialog that turns the current (inactive) alarm
// of the alarms query into a diary entry. A thin form over TAlarmToDiary:
// the user adjusts the entry's date, description and notes; OK moves the
// alarm, Cancel leaves both tables and the diary query as they were.
#pragma once

#include "foundation/forms/base_form.h"
#include "modules/calendar/alarms/alarm_to_diary.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vesora {

class tBotonFecha;

class TFormMoverAvisoDiario : public tFormBase {
    Q_OBJECT
public:
    TFormMoverAvisoDiario(TFormModuloDatos& module, TDataSet& alarms, TDataSet& diary, QWidget* owner = nullptr);
    ~TFormMoverAvisoDiario() override;

    // Shows the dialog modally; its result (Accepted once the move ran).
    int Execute();

    QLabel* LblInfo;
    QLineEdit* edFecha;
    tBotonFecha* BtnFecha;
    QLineEdit* edFechaAviso;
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
    TAlarmToDiary move_;
    bool ready_ = false;
};

}  // namespace vesora
