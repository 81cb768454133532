// The two windows that write a message: the editor of a new individual or
// collective message (TFormEditarMensaje) and the reply to a received one
// (TFormEnviarRespuestaMsg). Both store the message in the pending folder
// when accepted; the engine then sends it. A text is accepted only when the
// network can carry it: at most 64,000 characters of the wire's code page,
// and only characters that code page holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "comms/lan_dialog_rules.h"
#include "comms/lan_engine.h"
#include "foundation/forms/base_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace vesora {

// The program's services both windows use.
struct TComposeServices {
    lan::TTableMaker Tables;
    std::string OwnUser;
    std::string OwnComputer;
    // The users window's online filter, which the individual page takes.
    bool UsersFiltered = false;
    // The file buttons (TFormComun's LoadMessageFromFile and SaveMessageToFile).
    std::function<void(QPlainTextEdit&)> LoadFromFile;
    std::function<void(QPlainTextEdit&)> SaveToFile;
};

class TFormEditarMensaje : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarMensaje(TComposeServices services, QWidget* owner = nullptr);

    // Shows the editor modally for a new message; true when one was stored.
    bool NuevoMensaje(bool collective, int recipientId);
    // After acceptance: the stored message, the recipient choice and the users selected.
    int MessageId() const { return messageId_; }
    lan::TRecipientChoice Choice() const;
    std::vector<int> SelectedIds() const;

    QStackedWidget* PageControl;
    QComboBox* luContacto;
    QTreeWidget* DBGrid;
    QComboBox* cbBroadcast;
    QTreeWidget* DBGridBroad;
    QPushButton* BtnTodos;
    QPushButton* BtnNinguno;
    QLabel* PanelNumReg;
    QLabel* PanelNumUsrSelec;
    QToolButton* BtnFiltroOnline;
    QPlainTextEdit* mMensaje;
    QLabel* PanelNumCar;
    QCheckBox* chbUrgente;
    QPushButton* BtnLeer;
    QPushButton* BtnGrabar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

private:
    void LoadUsers();
    void ShowUsers();
    void SelectRows(const std::vector<int>& ids);
    void cbBroadcastChange();
    void ActualizarBotonesMensaje();
    void BtnAceptarClick();
    void FormCloseQuery(bool& canClose);

    TComposeServices services_;
    std::vector<lan::TListedUser> users_;
    std::vector<std::string> names_;
    // Each user's last connection and address, as the users window shows them.
    std::vector<std::pair<std::string, std::string>> seen_;
    bool collective_ = false;
    bool onlineOnly_ = false;
    bool accepted_ = false;
    int messageId_ = -1;
};

class TFormEnviarRespuestaMsg : public tFormBase {
    Q_OBJECT
public:
    // received: the IdRegistro of the received message answered.
    TFormEnviarRespuestaMsg(TComposeServices services, int received, QWidget* owner = nullptr);

    // Shows the window modally; true when the answer was stored.
    bool Run();
    int MessageId() const { return messageId_; }

    QLabel* LblMensajeDe;
    QPlainTextEdit* mMsgOrigen;
    QPlainTextEdit* mMensaje;
    QCheckBox* chbUrgente;
    QLabel* PanelNumCar;
    QPushButton* BtnLeer;
    QPushButton* BtnGrabar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

private:
    void ActualizarBotonesRespuesta();
    void BtnAceptarClick();

    TComposeServices services_;
    int received_;
    int sender_ = -1;
    int originId_ = 0;
    bool accepted_ = false;
    int messageId_ = -1;
};

// NuevoMensajeRed: composes a message and hands it to the engine to send.
void NuevoMensajeRed(lan::TEngine& engine, const TComposeServices& services, bool collective, int recipientId);
// ResponderMensajeRed: answers a received message. A sender this station has
// no row for cannot be answered: a box says so and nothing is stored.
void ResponderMensajeRed(lan::TEngine& engine, const TComposeServices& services, int receivedId,
                         bool warnPending);

}  // namespace vesora
