// TFormPresentarAviso: the due-alarm dialog. It presents the current alarm
// of QryAlarmas (its description and event picture, the moment it was due
// and how late it is, its priority, kind and activation, and the page of its
// action), plays its sound, and lets the user carry the action out, cancel
// it, tick the alarm for deletion, or postpone it through
// TFormRetrasarAviso, whose postponement is stored at once.
//
// For its first second the dialog takes no key and no click. A message
// alarm cannot be cancelled (Escape and the close box do nothing); a
// close-program or shut-down alarm without a prior question counts 15
// seconds down and then carries its action out by itself. Closing the
// dialog stops the sound.
//
// TDueAlarmDialogs is the presenter the alarm clock shows it through.
#pragma once

#include <memory>

#include "foundation/forms/base_form.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/reminders/reminder_pictures.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TOdometer;

namespace ui {
class Timer;
}

class TFormPresentarAviso : public tFormBase {
    Q_OBJECT
public:
    // The result of a dialog closed after a postponement.
    static constexpr int mrYes = 6;

    // alarms: the active-alarms query, on the alarm to present. host reports
    // a failed postponement and lets window messages run after it.
    TFormPresentarAviso(TFormModuloDatos& module, TDataSet& alarms, TDueAlarmsHost& host,
                        const TAlarmActions& actions, const TReminderPictures* pictures = nullptr,
                        QWidget* owner = nullptr);
    ~TFormPresentarAviso() override;

    QFrame* PanelDescripcion;
    QLabel* ImgEvento;
    QFrame* PanelDescripcionAviso;
    QLabel* LblDescripcion;
    QStackedWidget* pcAccion;
    QWidget* tsAccMensaje;
    QPlainTextEdit* mMensaje;
    QWidget* tsAccProg;
    QLabel* LblAccProg;
    QLineEdit* edPrograma;
    QLineEdit* edDirectorio;
    QLineEdit* edParametros;
    QWidget* tsAccLlamada;
    QLabel* LblAccLlamada;
    QLineEdit* edTfnoNombre;
    QLineEdit* edTfnoNumero;
    QWidget* tsAccEMail;
    QLabel* LblAccEMail;
    QLineEdit* edEMail;
    QLineEdit* edDestinatario;
    QWidget* tsAccCerrarPrograma;
    QLabel* LblAccCerrarPrograma;
    QGroupBox* gbCerrarPrograma;
    TOdometer* OdometerCerrarPrograma;
    QLabel* ImgCerrarProg;
    QWidget* tsAccApagarPc;
    QLabel* LblAccApagarPc;
    QGroupBox* gbApagarPc;
    TOdometer* OdometerApagarPc;
    QLabel* ImgApagarPc;
    QFrame* PanelTipoAviso;
    QLabel* LblCaducado;
    QLabel* LblPrioridad;
    QFrame* PanelActivacion;
    QLabel* LblActivacion;
    QFrame* PanelInfo;
    QLabel* LblInfo;
    QFrame* PanelBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QPushButton* BtnRetrasar;
    QCheckBox* chbBorrar;
    std::unique_ptr<ui::Timer> Timer;
    std::unique_ptr<ui::Timer> TimerEjecutar;

    // Seconds left of the countdown.
    int Countdown = Reminders::kCountdownSeconds;
    // The box "Borrar el aviso" is ticked.
    bool DeleteTicked() const;

    void chbBorrarClick();
    void TimerTimer();
    void TimerEjecutarTimer();
    void BtnAceptarClick();
    void BtnCancelarClick();
    void BtnRetrasarClick();

public slots:
    // Escape and the close box: refused while cancelling is not offered.
    void reject() override;

private:
    void FormShow();
    void ShowPage();
    void ShowEventPicture();
    void ApplyButtonTexts();
    void ApplyButtonStates();
    void SetButtonsEnabled(bool enabled);
    TOdometer* ActionOdometer() const;

    TFormModuloDatos& module_;
    TDataSet& alarms_;
    TDueAlarmsHost& host_;
    TAlarmActions actions_;
    const TReminderPictures* pictures_;
    int action_ = 0;
    bool periodic_ = false;
};

// Shows TFormPresentarAviso modally through the dialog service: owned by the
// main window while it is shown and not minimised, else by no window, and
// kept above every other window.
class TDueAlarmDialogs : public TDueAlarmPresenter {
public:
    TDueAlarmDialogs(TDueAlarmsHost& host, const TAlarmActions& actions, const TReminderPictures* pictures = nullptr)
        : host_(host), actions_(actions), pictures_(pictures) {}
    TDueAlarmAnswer Present(TFormModuloDatos& module, TDataSet& alarms) override;

private:
    TDueAlarmsHost& host_;
    TAlarmActions actions_;
    const TReminderPictures* pictures_;
};

}  // namespace vesora
