// TPendingReviewForm: what the two start-up review dialogs share. A header
// in the colour of its module with the module's picture, the record's kind,
// days and priority; a description panel; "C&ontinuar" to go on to the next
// record and "&Cancelar" to stop. Cancelling (the button, Escape or the
// close box) first asks whether to stop reviewing; "Non" keeps the dialog
// open. One form shows every record of a review, once per record.
#pragma once

#include <string>

#include "foundation/forms/base_form.h"
#include "modules/calendar/reminders/reminder_pictures.h"
#include "modules/calendar/reminders/reminder_rules.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesora {

class TFormModuloDatos;

class TPendingReviewForm : public tFormBase {
    Q_OBJECT
public:
    QFrame* PanelCabecera;
    QLabel* Imagen;
    QLabel* LblDias;
    QLabel* LblPrioridad;
    QFrame* PanelCuerpo;
    QFrame* PanelDescripcion;
    QLabel* LblDescripcion;
    QFrame* PanelBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // The pass being reviewed (1 to 3).
    int Pass = 1;
    bool IsPeriodic = false;
    bool IsExpired = false;

public slots:
    void reject() override;

protected:
    // module: 3 alarms, 4 tasks; kindLabel: the header's first label.
    TPendingReviewForm(TFormModuloDatos& module, int moduleNumber, const std::string& stopQuestion,
                       const TReminderPictures* pictures, QWidget* owner);

    // The body's layout, for the derived form's controls (between the
    // description and the buttons).
    QVBoxLayout* Body() const { return body_; }
    // Lays the header out around the kind label.
    void PlaceKindLabel(QLabel* kindLabel);
    // Creation: edit colours of the body, the header's colour and picture.
    void PrepareLooks();
    // The common part of every show: fonts, the description centred, the
    // days line, the priority; then the focus on "C&ontinuar".
    void ShowCommon(QLabel* kindLabel, const std::string& description, const Reminders::TReviewDays& days,
                    const std::string& priority, int priorityCode);

    TFormModuloDatos& module_;

private:
    int moduleNumber_;
    std::string stopQuestion_;
    const TReminderPictures* pictures_;
    QVBoxLayout* body_;
};

}  // namespace vesora
