// TFormComprobarAvisos: the start-up review of alarms, one alarm per
// showing: its kind, how long it has been expired or how long is left, its
// priority, its description, the moment it is due and the page of its
// action. ReviewAlarms runs the passes on the made form; the caller frees
// it.
#pragma once

#include "modules/calendar/reminders/pending_review_form.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace vesora {

class TFormComprobarAvisos : public TPendingReviewForm {
    Q_OBJECT
public:
    explicit TFormComprobarAvisos(TFormModuloDatos& module, const TReminderPictures* pictures = nullptr,
                                  QWidget* owner = nullptr);

    QLabel* LblAviso;
    QLabel* LblFechaAviso;
    QLineEdit* edFechaAviso;
    QStackedWidget* pcAccion;
    QWidget* tsAccMensaje;
    QPlainTextEdit* mMensaje;
    QWidget* tsAccProg;
    QLineEdit* edPrograma;
    QLineEdit* edDirectorio;
    QLineEdit* edParametros;
    QCheckBox* chbAvisarEjecProg;
    QWidget* tsTelefono;
    QLineEdit* edTfnoNombre;
    QLineEdit* edTfnoNumero;
    QCheckBox* chbAvisarLlamada;
    QWidget* tsAccEMail;
    QLineEdit* edEMail;
    QLineEdit* edDestinatario;
    QCheckBox* chbAvisarCorreo;
    QWidget* tsAccCerrarPrograma;
    QCheckBox* chbAvisarCerrar;
    QWidget* tsAccApagarPc;
    QCheckBox* chbAvisarApagar;

    // The review's passes, as the options ask.
    void ReviewAlarms();

private:
    void FormShow();
};

}  // namespace vesora
