// The data server's login dialog.
#include "data/forms/server_connection.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "engine/components/session_component.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "foundation/cipher_envelope.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/forms/radio_group.h"
#include "foundation/internet.h"
#include "foundation/options/option_record.h"
#include "foundation/program_constants.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Posted to the dialog by itself when the connection made at once succeeded.
class TCloseWithOk final : public QEvent {
public:
    // The type number is registered once, on the first call of EventType, and kept in its static,
    // so this constructor and the dialog's event() work with the same value.
    TCloseWithOk() : QEvent(EventType()) {}
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
};

// Serves both as the compression level given to the session and as the Kind kept in the record for
// an Internet connection, so changing it also changes what WriteServerConnection stores.
constexpr std::uint8_t kInternetCompression = 6;
// Two letters registered and removed again: a server's administration port
// refuses table passwords.
constexpr const char* kProbePassword = "zq";

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

bool Blank(const std::string& text) { return Trim(text).empty(); }

}  // namespace

// Pads the address on reading, so the record holds the form its Address field promises. The
// password is deciphered with the same table key that WriteServerConnection enciphers with; the
// two must change together.
TServerConnectionRecord ReadServerConnection(const TOptionRecord& options) {
    TServerConnectionRecord record;
    record.HostName = options.ServerHost.Get();
    record.Address = UtilInternet::PadIpAddress(options.ServerAddress.Get());
    record.Port = options.ServerPort;
    record.UserName = options.ServerUser.Get();
    record.Password = Seguridad::Desencripta(options.ServerPassword.GetBytes(), Constantes::BuildTableKey());
    record.Kind = options.ServerConnectionKind;
    return record;
}

void WriteServerConnection(const TServerConnectionRecord& record, TOptionRecord& options) {
    options.ServerHost.Set(record.HostName);
    options.ServerAddress.Set(record.Address);
    options.ServerPort = record.Port;
    options.ServerUser.Set(record.UserName);
    // At most 15 bytes of the password are enciphered and kept; the password edit takes 15
    // characters at most.
    options.ServerPassword.SetBytes(Seguridad::Encripta(record.Password.substr(0, 15), Constantes::BuildTableKey()));
    options.ServerConnectionKind = record.Kind;
}

// The host and the address stand in for each other: user "ana", a password, port "12005" and
// either one of them is enough. The address is padded before it is tested.
bool CanConnect(const std::string& user, const std::string& password, const std::string& host,
                const std::string& address, const std::string& port) {
    return !Blank(user) && !Blank(password) && (!Blank(host) || !Blank(UtilInternet::PadIpAddress(address))) &&
           !Blank(port);
}

bool AcceptsAddressCharacter(const std::string& text, char typed) {
    if (typed >= '0' && typed <= '9') return true;
    if (typed != '.') return false;
    return !text.empty() && text.back() != '.' && std::count(text.begin(), text.end(), '.') < 3;
}

// Builds the widgets but leaves the edits empty: ConnectAtOnce and OfferPassword are set only
// after construction, so FormShow fills the values in. The record is copied, while the session is
// kept by reference and must outlive the dialog.
TFormConexionServidor::TFormConexionServidor(TVdbSession& session, const TServerConnectionRecord& record,
                                             QWidget* owner)
    : tFormBase(owner), session_(session), record_(record) {
    setObjectName("FormConexionServidor");
    setWindowTitle("Conexión con el servidor");
    HelpContext = kHelpContext;
    auto* layout = new QVBoxLayout(this);
    PanelInfo = new QLabel("Introduzca su usuario y su contraseña para conectar con el servidor de datos.", this);
    PanelInfo->setObjectName("PanelInfo");
    PanelInfo->setWordWrap(true);
    PanelInfo->setMargin(8);
    layout->addWidget(PanelInfo);

    gbUsuario = new QGroupBox("Usuario", this);
    gbUsuario->setObjectName("gbUsuario");
    auto* user = new QGridLayout(gbUsuario);
    edUsuario = Edit(gbUsuario, "edUsuario", 15);
    edPassword = Edit(gbUsuario, "edPassword", 15);
    edPassword->setEchoMode(QLineEdit::Password);
    user->addWidget(Label(gbUsuario, "LblUsuario", "&Usuario:", edUsuario), 0, 0);
    user->addWidget(edUsuario, 0, 1);
    user->addWidget(Label(gbUsuario, "LblPassword", "&Contraseña:", edPassword), 1, 0);
    user->addWidget(edPassword, 1, 1);
    layout->addWidget(gbUsuario);

    gbServidor = new QGroupBox("Servidor", this);
    gbServidor->setObjectName("gbServidor");
    auto* server = new QGridLayout(gbServidor);
    edHost = Edit(gbServidor, "edHost", 255);
    // Fifteen characters fit the longest dotted address: four parts of three digits and three
    // points.
    edIP = Edit(gbServidor, "edIP", 15);
    edIP->installEventFilter(this);
    edPuerto = Edit(gbServidor, "edPuerto", 5);
    edPuerto->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), edPuerto));
    server->addWidget(Label(gbServidor, "LblHost", "&Nombre del servidor:", edHost), 0, 0);
    server->addWidget(edHost, 0, 1);
    server->addWidget(Label(gbServidor, "LblIP", "&Dirección IP:", edIP), 1, 0);
    server->addWidget(edIP, 1, 1);
    server->addWidget(Label(gbServidor, "LblPuerto", "&Puerto:", edPuerto), 2, 0);
    server->addWidget(edPuerto, 2, 1);
    rgTipoConexion = new TRadioGroup(gbServidor);
    rgTipoConexion->setObjectName("rgTipoConexion");
    rgTipoConexion->setTitle("Tipo de conexión");
    rgTipoConexion->SetItems({"Red local", "Internet"});
    server->addWidget(rgTipoConexion, 3, 0, 1, 2);
    layout->addWidget(gbServidor);

    auto* buttons = new QHBoxLayout;
    BtnConfig = new QPushButton("C&onfigurar", this);
    BtnConfig->setObjectName("BtnConfig");
    BtnAceptar = new QPushButton("&Aceptar", this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton("&Cancelar", this);
    BtnCancelar->setObjectName("BtnCancelar");
    buttons->addWidget(BtnConfig);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    connect(BtnConfig, &QPushButton::clicked, this, [this] { ShowServerGroup(gbServidor->isHidden()); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    for (QLineEdit* edit : {edUsuario, edPassword, edHost, edIP, edPuerto})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });

    // The server group stays hidden until the configuration button shows it.
    gbServidor->hide();
    OnShow = [this] { FormShow(); };
}

void TFormConexionServidor::ShowServerGroup(bool shown) {
    gbServidor->setVisible(shown);
    adjustSize();
}

void TFormConexionServidor::FormShow() {
    edHost->setText(ui::Q(record_.HostName));
    edIP->setText(Blank(record_.Address) ? QString() : ui::Q(UtilInternet::UnpadIpAddress(record_.Address)));
    edPuerto->setText(QString::number(record_.Port));
    edUsuario->setText(ui::Q(record_.UserName));
    // Without OfferPassword the edit stays empty even if the record holds a password; the OK
    // button is then disabled and paintEvent does not connect by itself.
    edPassword->setText(OfferPassword ? ui::Q(record_.Password) : QString());
    rgTipoConexion->SetItemIndex(record_.Kind != 0 ? 1 : 0);
    // With neither host nor address known the user has to enter one, so the group opens at once;
    // otherwise it stays behind the configuration button.
    ShowServerGroup(Blank(record_.HostName) && Blank(UtilInternet::PadIpAddress(record_.Address)));
    // The password gets the focus only when the user name is there and the password is not: user
    // "ana" without a password starts there, while an empty user or an offered password starts at
    // the user name.
    if (!edPassword->text().isEmpty() || edUsuario->text().isEmpty())
        edUsuario->setFocus();
    else
        edPassword->setFocus();
    UpdateOkButton();
}

void TFormConexionServidor::UpdateOkButton() {
    BtnAceptar->setEnabled(CanConnect(ui::S(edUsuario->text()), ui::S(edPassword->text()), ui::S(edHost->text()),
                                      ui::S(edIP->text()), ui::S(edPuerto->text())));
}

// Sifts the keys typed into edIP before the edit sees them; returning true swallows a key.
// Editing, movement and dialog keys are let through first, because their text is empty or a
// control character and the tests below would refuse them.
bool TFormConexionServidor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edIP && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
            key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
            key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)
            return false;
        const QString typed = key->text();
        if (typed.size() != 1) return true;
        const std::string before = ui::S(edIP->text().left(edIP->cursorPosition()));
        // A character outside Latin-1 becomes 0 here and is refused like a letter.
        return !AcceptsAddressCharacter(before, typed.at(0).toLatin1());
    }
    return tFormBase::eventFilter(watched, e);
}

void TFormConexionServidor::paintEvent(QPaintEvent* e) {
    tFormBase::paintEvent(e);
    if (!firstPaint_) return;
    firstPaint_ = false;
    // Waits for the first paint so that the dialog is on the screen, and is queued because opening
    // the session inside a paint would block it. firstPaint_ is already cleared, so a failed
    // attempt is not repeated by the next paint.
    if (ConnectAtOnce && BtnAceptar->isEnabled()) QMetaObject::invokeMethod(this, [this] { BtnAceptarClick(); }, Qt::QueuedConnection);
}

bool TFormConexionServidor::event(QEvent* e) {
    if (e->type() == TCloseWithOk::EventType()) {
        accept();
        return true;
    }
    return tFormBase::event(e);
}

// Opens the session with the values of the edits, probes it and only then copies the values into
// record_. A failure leaves the dialog open and record_ as it was, but a session that was open
// before has been closed by then.
void TFormConexionServidor::BtnAceptarClick() {
    const std::string host = Trim(ui::S(edHost->text()));
    const std::string address = UtilInternet::PadIpAddress(ui::S(edIP->text()));
    bool connected = false;
    {
        UtilSistema::PushCursor(UtilSistema::crSQLWait);
        setEnabled(false);
        // Undoes the disabling and the cursor on each way out of the block, exceptions included.
        // The block ends before the result is looked at, because setFocus does nothing on a
        // disabled widget.
        struct TRestore {
            TFormConexionServidor& form;
            ~TRestore() {
                form.setEnabled(true);
                UtilSistema::PopCursor();
            }
        } restore{*this};
        try {
            if (session_.Active()) session_.Close();
            session_.SetSessionType(stRemote);
            session_.SetRemoteUser(ui::S(edUsuario->text()));
            session_.SetRemotePassword(ui::S(edPassword->text()));
            session_.SetRemoteHost(host);
            session_.SetRemoteAddress(UtilInternet::UnpadIpAddress(address));
            std::int32_t port = 0;
            TryStrToInt(ui::S(edPuerto->text()), port);
            session_.SetRemotePort(port);
            const bool internet = rgTipoConexion->ItemIndex() == 1;
            session_.SetRemoteCompression(internet ? kInternetCompression : 0);
            try {
                session_.Open();
            } catch (const EVdbEngineError& error) {
                // A link lost while opening is reported as a connect error that names the host, or
                // the address when no host was given. Other error codes go on unchanged to the
                // outer catch.
                if (error.ErrorCode != VDB_REMOTECOMMLOST) throw;
                GetDataEngine().RaiseError(VDB_REMOTECONNECT,
                                           {.RemoteAddress = host.empty() ? UtilInternet::UnpadIpAddress(address) : host});
            }
            if (session_.Active()) {
                try {
                    // Both calls must succeed for the session to stay open. An exception from
                    // either closes it, so the test of Active below fails and record_ keeps its
                    // old values.
                    session_.AddPassword(kProbePassword);
                    session_.RemovePassword(kProbePassword);
                } catch (...) {
                    ui::CurrentDialogs().ShowMessageBox(
                        "",
                        "On ne peut pas connecter au serveur avec le port d'Administration. Réalisez la connexion "
                        "avec le port normal.",
                        ui::kBoxError);
                    session_.Close();
                }
            }
            if (session_.Active()) {
                record_.HostName = host;
                record_.Address = address;
                record_.Port = port;
                record_.UserName = ui::S(edUsuario->text());
                record_.Password = ui::S(edPassword->text());
                record_.Kind = internet ? kInternetCompression : 0;
                connected = true;
            }
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        }
    }
    if (connected) {
        // With ConnectAtOnce the dialog closes through the posted event, after this method has
        // returned; that also holds for a later click by the user. The event queue takes ownership
        // of the event.
        if (ConnectAtOnce)
            QCoreApplication::postEvent(this, new TCloseWithOk);
        else
            accept();
        return;
    }
    edUsuario->setFocus();
}

}  // namespace vesora

namespace vesora::ConexionServidor {

// The two flags are set before ExecModal, because FormShow and the first paint read them. On a
// false result the caller's record is untouched, though a failed attempt may have closed the
// session.
bool AskServerConnection(TVdbSession& session, bool connectAtOnce, bool offerPassword,
                         TServerConnectionRecord& record) {
    TFormConexionServidor form(session, record);
    form.FinishCreation();
    form.ConnectAtOnce = connectAtOnce;
    form.OfferPassword = offerPassword;
    if (ui::CurrentDialogs().ExecModal(form) != QDialog::Accepted || !session.Active()) return false;
    record = form.Record();
    return true;
}

}  // namespace vesora::ConexionServidor
