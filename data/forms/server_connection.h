// The login to the data server: TFormConexionServidor asks the user name and
// password and, behind its configuration button, the server's host name or
// address, port and connection kind; its OK button opens the data session on
// the server and refuses the server's administration port. The connection
// record travels in and out of the dialog as a copy: it is written back only
// when the session connected.
//
// The record as the option file keeps it (312 bytes): host name, padded IP
// address, port, user, password (enciphered in the file, plain here) and
// kind (0 local network, 6 Internet, the remote compression level).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/forms/base_form.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vesora {

class TVdbSession;
class TRadioGroup;
struct TOptionRecord;

struct TServerConnectionRecord {
    std::string HostName;
    std::string Address;  // padded: every part on three digits
    std::int32_t Port = 12005;
    std::string UserName;
    std::string Password;
    std::uint8_t Kind = 0;  // 0 local network, 6 Internet
};

// The record of the option file (password deciphered with the table key),
// and back (password enciphered).
TServerConnectionRecord ReadServerConnection(const TOptionRecord& options);
void WriteServerConnection(const TServerConnectionRecord& record, TOptionRecord& options);

// Whether the OK button may connect: user and password not blank, the host
// or the padded address not blank, the port not blank.
bool CanConnect(const std::string& user, const std::string& password, const std::string& host,
                const std::string& address, const std::string& port);
// Whether a character typed into the address edit at the end of its text is
// accepted: digits, and a "." that does not start a part.
bool AcceptsAddressCharacter(const std::string& text, char typed);

class TFormConexionServidor : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 240010;

    TFormConexionServidor(TVdbSession& session, const TServerConnectionRecord& record, QWidget* owner = nullptr);

    QLabel* PanelInfo;
    QGroupBox* gbUsuario;
    QLineEdit* edUsuario;
    QLineEdit* edPassword;
    QGroupBox* gbServidor;
    QLineEdit* edHost;
    QLineEdit* edIP;
    QLineEdit* edPuerto;
    TRadioGroup* rgTipoConexion;
    QPushButton* BtnConfig;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    bool ConnectAtOnce = false;
    bool OfferPassword = false;
    const TServerConnectionRecord& Record() const { return record_; }

    void BtnAceptarClick();
    void UpdateOkButton();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void ShowServerGroup(bool shown);

    TVdbSession& session_;
    TServerConnectionRecord record_;
    bool firstPaint_ = true;
};

}  // namespace vesora

namespace vesora::ConexionServidor {

// Shows the dialog modally on a copy of the record; true and the record
// updated when the session connected.
bool AskServerConnection(TVdbSession& session, bool connectAtOnce, bool offerPassword,
                         TServerConnectionRecord& record);

}  // namespace vesora::ConexionServidor
