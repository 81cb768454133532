// TFormMsgRecibido: the pop-up that shows a message as it arrives, with the
// message it answers above it. Its buttons wake up one second after it is
// shown, so that a key pressed while typing elsewhere does not answer it; a
// countdown, when the option asks one, closes it by itself and counts the
// message as unread unless the folders window is on screen.
#pragma once

#include <memory>
#include <string>

#include "comms/lan_dialog_rules.h"
#include "comms/lan_engine.h"
#include "foundation/forms/base_form.h"
#include "platform/os/date_time.h"
#include "platform/ui/clock.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace vesora {

class TOdometer;

// What the pop-up asks of the program.
class TPopupHost {
public:
    virtual ~TPopupHost() = default;
    // Seconds before the pop-up closes by itself (edTimeoutMsgRed).
    virtual int CountdownSeconds() = 0;
    virtual bool FoldersWindowVisible() = 0;
    // One more unread message; the main window's icons follow.
    virtual void CountUnreadMessage() = 0;
    // Answers the received message (ResponderMensajeRed).
    virtual void Reply(int messageId) = 0;
};

class TFormMsgRecibido : public tFormBase {
    Q_OBJECT
public:
    TFormMsgRecibido(int messageId, lan::TTableMaker tables, TPopupHost& host, QWidget* owner = nullptr);
    ~TFormMsgRecibido() override;

    int MessageId() const { return messageId_; }

    QFrame* PanelTitulo;
    QLabel* ImgTipo;
    QLabel* ImgUrgente;
    QLabel* LblInfo;
    QFrame* PanelMsgOriginal;
    QLabel* LblMsgOriginal;
    QPlainTextEdit* mMsgOriginal;
    QFrame* PanelDatos;
    QLabel* LblMsgRecibido;
    QPlainTextEdit* mMsgRecibido;
    QSplitter* Splitter;
    QFrame* PanelBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    TOdometer* Odometro;
    std::unique_ptr<ui::Timer> Timer;
    std::unique_ptr<ui::Timer> TimerBotones;

private:
    void RestoreState();
    void StoreState();
    void FormShow();
    void TimerTimer();
    void TimerBotonesTimer();

    int messageId_;
    lan::TTableMaker tables_;
    TPopupHost& host_;
    lan::TPopupCountdown countdown_{0};
};

// The kind word of a message ("collectif" for a collective received one).
const char* MessageKindWord(int kind);
// "Message %s de " / "Message %s urgent de " with the kind word and the
// sender's name in double quotes, then the arrival as " (date time)".
std::string MessageFromText(int kind, bool urgent, const std::string& sender, TDateTime when);

}  // namespace vesora
