// TFormComprobarObjPendientes: the start-up review of tasks, one task per
// showing: its kind and state, how long it has been expired or how long is
// left, its priority, its description, its planned dates and its notes.
// Comprobar_Tareas_Pendientes runs the passes on the made form; the caller
// frees it.
#pragma once

#include "modules/calendar/reminders/pending_review_form.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

namespace vesora {

class TFormComprobarObjPendientes : public TPendingReviewForm {
    Q_OBJECT
public:
    explicit TFormComprobarObjPendientes(TFormModuloDatos& module, const TReminderPictures* pictures = nullptr,
                                         QWidget* owner = nullptr);

    QLabel* LblTarea;
    QGroupBox* gbFechas;
    QLineEdit* edFechaIni;
    QLineEdit* edFechaFin;
    QPlainTextEdit* mNotas;

    // The review's passes, as the options ask.
    void Comprobar_Tareas_Pendientes();

private:
    void FormShow();
};

}  // namespace vesora
