// TFormRetrasarAviso: the postpone dialog of a due alarm. The user gives a
// delay (a count of minutes, hours, days, weeks or months) or the date and
// time at which the alarm must come back; OK stays disabled until the entry
// is complete and valid. After OK, Postponement() holds what the caller
// stores in the alarm (StorePostponement).
#pragma once

#include "foundation/forms/base_form.h"
#include "modules/calendar/reminders/reminder_rules.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;

namespace vesora {

class TRadioGroup;
class tBotonFecha;

class TFormRetrasarAviso : public tFormBase {
    Q_OBJECT
public:
    explicit TFormRetrasarAviso(QWidget* owner = nullptr);

    QFrame* PanelInfo;
    QLabel* Label3;
    QFrame* PanelDatos;
    TRadioGroup* rgTipo;
    QStackedWidget* pcTipo;
    QWidget* tsRetraso;
    QWidget* tsFechaHora;
    QLabel* LblNum;
    QLineEdit* edNum;
    QSpinBox* udNum;
    QComboBox* cbUnidades;
    QLabel* LblFecha;
    QLineEdit* edFecha;
    tBotonFecha* BtnFecha;
    QLabel* LblHora;
    QLineEdit* edHora;
    QFrame* PanelBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Valid once the dialog closed accepted.
    const Reminders::TPostponement& Postponement() const { return postponement_; }

    void rgTipoClick();
    void UpdateOkButton();
    void BtnAceptarClick();

private:
    void FormCreate();
    void FormShow();

    Reminders::TPostponement postponement_;
};

}  // namespace vesora
