/*
 * Builds the two-page SMS window and runs one send over the phone driver. Showing the form copies
 * the program options into the controls; a click on Send writes the controls back to the options,
 * hands these to the driver, reconnects and sends. The driver reports through callbacks, which set
 * the flags the click handler then reads to decide whether it must raise an error of its own.
 * Pushed hourglass cursors are counted, so the click handler, the callbacks and the destructor can
 * each take one off without popping it twice. The contact search and the entry point that shows a
 * single modal instance are here too.
 */
#include "comms/sms_phone_dialog.h"

#include "comms/sms_message_page.h"
#include "comms/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "controls/edit_pictures.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/query_component.h"
#include "platform/db/field.h"
#include "foundation/cursor_stack.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "foundation/standard_questions.h"
#include "controls/locate_record.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::comms {
namespace {

using ui::Q;

constexpr int kHelpContext = 4322;
constexpr const char* kInfo =
    "Cette fenêtre permet d'envoyer un message SMS depuis un portable connecté à l'ordinateur par un port série.";
constexpr const char* kErrorBox =
    "L'erreur suivante s'est produite lors de l'envoi d'un message SMS depuis un portable :\r\r\"%s\"\r\r"
    "Corrigez toutes les données de configuration du téléphone, dans le programme et dans le système.";
// FormShow looks the stored rate up among these texts by its decimal digits, and StoreSettings
// turns the chosen text back into a number. A stored rate that is not listed, such as 14400, makes
// the window open on the configuration page.
constexpr const char* kSpeeds[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "256000"};
constexpr int kPorts = 8;

// The form now shown modally, or null. It does not own the form; ShowSmsByPhoneDialog sets and
// clears it.
TFormEnviarSms* gShown = nullptr;
// The PIN the SIM refused last, kept while the program runs.
std::string gRefusedPin;

// Puts the value in place of the first "%s" only. The value is inserted as it stands and never
// read as a format, so a percent sign in a driver's error text does no harm.
std::string Replace(std::string text, const std::string& value) {
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

QLineEdit* Edit(QWidget* owner, const char* name, int maxLength) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// Reads a trimmed whole number. Empty or unreadable text gives the fallback, while a typed "0" is
// a valid number and gives 0.
int ToInt(const QString& text, int fallback) {
    bool ok = false;
    int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

// The returned function keeps a reference to the data module, which must outlive it. The query is
// held by a shared pointer because std::function has to be copyable: copies share one query, and
// the data set handed back lives only as long as one of them does.
std::function<TDataSet*()> ContactLocator(TFormModuloDatos& dataModule) {
    // The module's query kind: the contacts query is rebuilt through its SQL lines.
    auto query = std::make_shared<TModuleVdbQuery>(nullptr);
    return [&dataModule, query]() -> TDataSet* {
        // The query is built at the first search and stays open for later ones, so its setup runs
        // again only if it is found closed. The session and database names come from the module's
        // own query, and without that query the search ends with nullptr.
        if (!query->Active()) {
            auto* source = dynamic_cast<TVdbQuery*>(dataModule.GetModuleQuery(2));
            if (source == nullptr) return nullptr;
            query->SetSessionName(source->SessionName());
            query->SetDatabaseName(source->DatabaseName());
            dataModule.RebuildContactsQuery(*query, 1, "", false);
            query->Open();
        }
        if (!UtilSistema::HasRecords(query.get())) return nullptr;
        TVdbDatabase* database = dataModule.DbVesoraBds;
        const std::string label = query->FieldByName("NOMBRE")->DisplayLabel();
        int id = LocalizarRegistro::LocateRecord(database, "Adresses", "BdDirecc", "IdRegistro", "Nombre", label, "",
                                                 false, "", true);
        // A negative id counts as no choice. Otherwise the private query is moved to the chosen
        // record, so that the caller can read its fields directly; a record the query does not
        // find also gives nullptr.
        if (id < 0 || !query->Locate("IdRegistro", Variant(id), {})) return nullptr;
        return query.get();
    };
}

// The locator is created once, outside the inner function, so repeated searches reuse its open
// query. When nothing is chosen, name and mobile are left untouched.
std::function<bool(std::string&, std::string&)> ContactRecipientSearch(TFormModuloDatos& dataModule) {
    return [locate = ContactLocator(dataModule)](std::string& name, std::string& mobile) {
        TDataSet* contact = locate();
        if (contact == nullptr) return false;
        name = contact->FieldByName("Nombre")->AsString();
        mobile = contact->FieldByName("Movil")->AsString();
        return true;
    };
}

TFormEnviarSms::TFormEnviarSms(TSmsPhoneHooks hooks, QWidget* owner) : tFormBase(owner), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("FormEnviarSms"));
    HelpContext = kHelpContext;
    setWindowTitle(QStringLiteral("Enviar mensaje SMS a través del teléfono móvil"));
    resize(470, 380);
    // The window takes the picture of the main window's SMS command.
    QWidget* main = ApplicationMainForm();
    // The main window or its command may be absent, or the command may have no picture; the stock
    // SMS picture is used in each of these cases.
    const QAction* command = main != nullptr ? main->findChild<QAction*>(QStringLiteral("AccEnviarSms")) : nullptr;
    setWindowIcon(command != nullptr && !command->icon().isNull() ? command->icon() : EditIcon(epSms));
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(Q(kInfo), this);
    info->setObjectName(QStringLiteral("LblInfo"));
    info->setWordWrap(true);
    layout->addWidget(info);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsMensaje = new QWidget(PageControl);
    tsMensaje->setObjectName(QStringLiteral("tsMensaje"));
    tsConfig = new QWidget(PageControl);
    tsConfig->setObjectName(QStringLiteral("tsConfig"));
    PageControl->addTab(tsMensaje, QStringLiteral("Mensaje SMS"));
    PageControl->addTab(tsConfig, QStringLiteral("Configuración"));
    layout->addWidget(PageControl, 1);

    auto* message = new QFormLayout(tsMensaje);
    // std::tie assigns by position, so this list must keep the order in which AddMessageControls
    // returns its controls.
    std::tie(edDestinatario, BtnSelecDestinatario, edTelefono, AccLeerFich, AccGrabarFich, mMensaje, LblNumCarPtes) =
        AddMessageControls(tsMensaje, *message);
    LblEstado = new QLabel(tsMensaje);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblEstado->setFont(LblNumCarPtes->font());
    message->addRow(LblEstado);

    auto* config = new QFormLayout(tsConfig);
    cbPuerto = new QComboBox(tsConfig);
    cbPuerto->setObjectName(QStringLiteral("cbPuerto"));
    // The stored port index n opens the system's (n + 1)-th serial device
    // ("COM(n + 1)"): each entry names that device, or says it is absent, so
    // that a stored choice is kept while its device is unplugged.
    const std::vector<std::string> devices = os::TComPortDriver::SerialDevices();
    for (int i = 0; i < kPorts; ++i)
        cbPuerto->addItem(std::size_t(i) < devices.size() ? QString::fromStdString(devices[std::size_t(i)])
                                                           : QStringLiteral("Port série %1 (absent)").arg(i + 1));
    config->addRow(Caption(tsConfig, "LblPuerto", QStringLiteral("&Puerto:"), cbPuerto), cbPuerto);
    cbBaudios = new QComboBox(tsConfig);
    cbBaudios->setObjectName(QStringLiteral("cbBaudios"));
    for (const char* speed : kSpeeds) cbBaudios->addItem(QString::fromLatin1(speed));
    config->addRow(Caption(tsConfig, "LblBaudios", QStringLiteral("&Velocidad (baudios):"), cbBaudios), cbBaudios);
    edPIN = Edit(tsConfig, "edPIN", 10);
    edPIN->setEchoMode(QLineEdit::Password);
    config->addRow(Caption(tsConfig, "LblPIN", QStringLiteral("Código P&IN:"), edPIN), edPIN);
    edCentral = Edit(tsConfig, "edCentral", 15);
    config->addRow(Caption(tsConfig, "LblCentral", QStringLiteral("&Centro de mensajes:"), edCentral), edCentral);
    edNumaxCarMsg = Edit(tsConfig, "edNumaxCarMsg", 4);
    edNumaxCarMsg->setValidator(new QIntValidator(0, 9999, edNumaxCarMsg));
    config->addRow(Caption(tsConfig, "LblNumaxCarMsg", QStringLiteral("Caracteres &máximos:"), edNumaxCarMsg),
                   edNumaxCarMsg);

    auto* buttons = new QHBoxLayout;
    BtnAceptar = new QPushButton(QStringLiteral("&Enviar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // Each form has its own driver. The port set here is only a starting value: BtnAceptarClick
    // sets port, speed, PIN and service centre again before it connects.
    SMSDriver = std::make_unique<TSMSDriver>(hooks_.Clock != nullptr ? *hooks_.Clock : SteadySmsClock());
    SMSDriver->Port = "COM1";
    SMSDriver->InitString1 = "ATZ";
    SMSDriver->InitString2 = "ATE0&S0";
    SMSDriver->StorageString = "\"SM\",\"SM\"";
    SMSDriver->OnConnected = [this] { SetStatus("Envoi d'un message SMS"); };
    SMSDriver->OnDisconnect = [this] { SetStatus(""); };
    SMSDriver->OnSMSError = [this](int id, const std::string& text) { SMSDriverSMSError(id, text); };
    SMSDriver->OnSentSMS = [this](const std::string& reference) { SMSDriverSentSMS(reference); };

    // Stays disabled until SetRecipient finds that no name was given and that there is a search to
    // call.
    BtnSelecDestinatario->setEnabled(false);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    ApplyMessageLooks(this, edDestinatario);
    UtilSistema::AttachFocusHighlight(this);
    connect(BtnSelecDestinatario, &QPushButton::clicked, this, [this] { SearchRecipient(); });
    connect(AccLeerFich, &QAction::triggered, this, [this] { LoadMessage(); });
    connect(AccGrabarFich, &QAction::triggered, this, [this] { SaveMessage(); });
    connect(edTelefono, &QLineEdit::textChanged, this, [this] { UpdateSend(); });
    connect(mMensaje, &QPlainTextEdit::textChanged, this, [this] {
        // Pasted text longer than the maximum is cut to it.
        CutToLength(*mMensaje, maxLength_);
        UpdateCounter();
        UpdateSend();
    });
    // The counter follows the maximum while it is being typed, but the limit used for cutting the
    // text, maxLength_, is taken over only when the page changes or the form is shown.
    connect(edNumaxCarMsg, &QLineEdit::textChanged, this, [this] { UpdateCounter(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        ApplyMaxLength();
        UpdateSend();
    });
    OnShow = [this] { FormShow(); };
}

TFormEnviarSms::~TFormEnviarSms() {
    // The driver is destroyed after this body has run. Without its handler, a disconnect raised at
    // that point cannot call SetStatus, which would touch the label and process events on a form
    // being torn down.
    if (SMSDriver) SMSDriver->OnDisconnect = nullptr;
    while (cursors_ > 0) {
        UtilSistema::PopCursor();
        --cursors_;
    }
}

void TFormEnviarSms::SetRecipient(const std::string& name, const std::string& mobile) {
    edDestinatario->setText(Q(name));
    // A name made of blanks counts as empty. With a real name given, the search stays disabled.
    BtnSelecDestinatario->setEnabled(Q(name).trimmed().isEmpty() && static_cast<bool>(hooks_.SelectRecipient));
    edTelefono->setText(Q(mobile));
}

void TFormEnviarSms::FormShow() {
    const TOptionRecord& options = Comun::Options();
    // A stored index beyond the list is held to the last entry: 12 selects index 7.
    cbPuerto->setCurrentIndex(std::min<int>(options.SmsPort.Get(), kPorts - 1));
    int speed = cbBaudios->findText(QString::number(options.SmsBaudRate.Get()));
    if (speed >= 0) cbBaudios->setCurrentIndex(speed);
    edPIN->setText(Q(options.SmsPin.Get()));
    edCentral->setText(Q(options.SmsServiceCentre.Get()));
    edNumaxCarMsg->setText(options.SmsMaxCharacters.Get() > 0 ? QString::number(options.SmsMaxCharacters.Get())
                                                               : QString());
    // The message page opens first only if the stored speed is in the list and both speed and
    // maximum length are above zero; otherwise the user starts at the configuration. The focus
    // then goes to the message if a recipient is already filled in, else to the number.
    if (speed >= 0 && TSmsPhoneRules::SettingsComplete(options.SmsBaudRate.Get(), options.SmsMaxCharacters.Get())) {
        PageControl->setCurrentWidget(tsMensaje);
        if (!edDestinatario->text().trimmed().isEmpty()) mMensaje->setFocus();
        else edTelefono->setFocus();
    } else {
        PageControl->setCurrentWidget(tsConfig);
        cbPuerto->setFocus();
    }
    ApplyMaxLength();
    mMensaje->clear();
    SetStatus("");
    UpdateCounter();
    UpdateSend();
}

// An empty field falls back to the stored maximum, so clearing it does not set the limit to 0.
int TFormEnviarSms::MaxCharacters() const {
    return ToInt(edNumaxCarMsg->text(), Comun::Options().SmsMaxCharacters.Get());
}

void TFormEnviarSms::ApplyMaxLength() { maxLength_ = MaxCharacters(); }

void TFormEnviarSms::UpdateCounter() {
    // The length is counted in UTF-16 units, as QString does, so a character outside the basic
    // plane takes two. With a maximum of 160 and 45 units typed the label shows 115; past the
    // maximum it shows 0.
    LblNumCarPtes->setText(QString::number(TSmsPhoneRules::Remaining(MaxCharacters(), mMensaje->toPlainText().size())));
}

void TFormEnviarSms::UpdateSend() {
    BtnAceptar->setEnabled(PageControl->currentWidget() == tsMensaje && !edTelefono->text().trimmed().isEmpty() &&
                           !mMensaje->toPlainText().trimmed().isEmpty());
}

// Called only from the Send click, so closing the window without sending leaves the options as
// they were. The options are changed before the connection is tried and keep the new values even
// if sending fails.
void TFormEnviarSms::StoreSettings() {
    TOptionRecord& options = Comun::Options();
    options.SmsPort = static_cast<std::uint8_t>(std::max(0, cbPuerto->currentIndex()));
    options.SmsBaudRate = ToInt(cbBaudios->currentText(), options.SmsBaudRate.Get());
    options.SmsPin = edPIN->text().toStdString();
    options.SmsServiceCentre = edCentral->text().toStdString();
    options.SmsMaxCharacters = MaxCharacters();
}

// Processing events lets the label repaint before a driver call holds up the thread. It also
// delivers waiting clicks and keystrokes, so other handlers of this form can run inside this call.
void TFormEnviarSms::SetStatus(const std::string& text) {
    LblEstado->setText(Q(text));
    QApplication::processEvents();
}

void TFormEnviarSms::RunMessageLoop() {
    QApplication::processEvents();
    if (SMSDriver) SMSDriver->ProcessMessages();
}

void TFormEnviarSms::BtnAceptarClick() {
    BtnAceptar->setEnabled(false);
    StoreSettings();
    const TOptionRecord& options = Comun::Options();
    // Without the hook, the stored index gives the port name: index 2 opens "COM3".
    SMSDriver->Port = hooks_.PortName ? hooks_.PortName(options.SmsPort.Get())
                                      : TSmsPhoneRules::PortName(options.SmsPort.Get());
    SMSDriver->Baud = options.SmsBaudRate.Get();
    SMSDriver->PIN = options.SmsPin.Get();
    SMSDriver->SMSCenter = options.SmsServiceCentre.Get();
    // New messages stay in the phone, stored and indicated.
    SMSDriver->SetDirectForward(false);
    // Every form has a new driver, so the refused PIN is handed in before connecting and read back
    // right after Reconnect. That carries a refusal over to the next dialog.
    SMSDriver->RefusedPin = gRefusedPin;
    UtilSistema::PushCursor(UtilSistema::crHourGlass);
    ++cursors_;
    SetStatus("Connexion au portable");
    // Cleared before Reconnect, since the driver may report an error from within it; the flag then
    // keeps the general connection message below from appearing as a second box.
    errorShown_ = false;
    SMSDriver->Reconnect();
    gRefusedPin = SMSDriver->RefusedPin;
    RunMessageLoop();
    if (SMSDriver->IsOpen()) {
        sent_ = false;
        std::string reply;
        // Success is judged by sent_, which the OnSentSMS callback sets, and not by the reply
        // text. The number is reduced to its dialable characters first.
        SMSDriver->SendSMS(Comun::KeepDialableCharacters(edTelefono->text().toStdString()),
                           mMensaje->toPlainText().toStdString(), reply);
        RunMessageLoop();
        // Gives the driver one more turn to report before the send is taken as failed.
        if (!sent_) RunMessageLoop();
        if (!sent_ && !errorShown_) SMSDriverSMSError(0, "Le message SMS n'a pas pu être envoyé depuis le portable.");
    } else if (!errorShown_) {
        SMSDriverSMSError(0, "Pas de connexion avec le portable.");
    }
    // The callbacks may already have taken this cursor off, hence the check of the count.
    if (cursors_ > 0) {
        UtilSistema::PopCursor();
        --cursors_;
    }
    UpdateSend();
}

// Takes the hourglass off before the box opens, so the user does not face it with a wait cursor.
// The port is closed only after the box is dismissed.
void TFormEnviarSms::SMSDriverSMSError(int, const std::string& text) {
    errorShown_ = true;
    if (cursors_ > 0) {
        UtilSistema::PopCursor();
        --cursors_;
    }
    Avisos::ShowMessageBox(Versiones::GetProgramTitle(), Replace(kErrorBox, text), 0);
    UpdateSend();
    if (SMSDriver->IsOpen()) {
        SetStatus("Déconnexion du portable");
        SMSDriver->Close();
    }
}

void TFormEnviarSms::SMSDriverSentSMS(const std::string&) {
    // Set before anything else, so that BtnAceptarClick, still on the stack, does not report a
    // failure.
    sent_ = true;
    SetStatus("");
    if (cursors_ > 0) {
        UtilSistema::PopCursor();
        --cursors_;
    }
    Avisos::ShowMessageBox(Versiones::GetProgramTitle(), "Le message SMS a été correctement expédié", 2);
    // Only records the accepted result and hides the form; the driver is still usable for the
    // disconnect that follows.
    done(QDialog::Accepted);
    if (SMSDriver->IsOpen()) {
        SetStatus("Déconnexion du portable");
        SMSDriver->Close();
    }
}

void TFormEnviarSms::SearchRecipient() {
    if (!hooks_.SelectRecipient) return;
    std::string name, mobile;
    // If the search is cancelled, the recipient and number already typed stay as they are.
    if (hooks_.SelectRecipient(name, mobile)) {
        edDestinatario->setText(Q(name));
        edTelefono->setText(Q(mobile));
    }
    if (!edTelefono->text().trimmed().isEmpty()) mMensaje->setFocus();
    else edTelefono->setFocus();
}

// An empty ChooseFile hook falls back to the standard file dialog; SaveMessage does the same.
void TFormEnviarSms::LoadMessage() { LoadSmsMessage(*mMensaje, hooks_.ChooseFile ? hooks_.ChooseFile : RunMessageFileDialog); }

void TFormEnviarSms::SaveMessage() { SaveSmsMessage(*mMensaje, hooks_.ChooseFile ? hooks_.ChooseFile : RunMessageFileDialog); }

void ShowSmsByPhoneDialog(const std::string& name, const std::string& mobile, const TSmsPhoneHooks& hooks) {
    if (gShown != nullptr) return;
    auto form = MakeForm<TFormEnviarSms>(hooks);
    form->SetRecipient(name, mobile);
    gShown = form.get();
    // Resets the pointer on every way out, exceptions included. It is declared after the form and
    // so destroyed before it, which means gShown never points to a destroyed form.
    struct TClear {
        ~TClear() { gShown = nullptr; }
    } clear;
    ui::CurrentDialogs().ExecModal(*form);
}

}  // namespace vesora::comms
