// The dialog that sends one short message through a phone on a serial port:
// the message page (recipient, number, message, remaining characters, status)
// and the configuration page (port, speed, PIN, service centre, maximum
// length), over one TSMSDriver that connects, sends and disconnects within a
// click of Send. Every failure reaches one error box; the dialog then stays
// open with the port closed.
//
// The phone keeps no routing the program set up: new messages are stored and
// indicated (AT+CNMI=2,1), never forwarded to a computer that will not read
// them. A PIN the SIM refused is not sent again, by this dialog or a later
// one, until the user types another.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comms/gsm_sms_driver.h"
#include "foundation/forms/base_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class QAction;

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace comms {

// What the dialog takes from the program.
struct TSmsPhoneHooks {
    // The recipient search: fills name and mobile of the contact the user
    // chose; false when none was chosen (or there are no contacts). An empty
    // slot leaves the search button disabled.
    std::function<bool(std::string& name, std::string& mobile)> SelectRecipient;
    // Chooses a message file (save: a new or existing one); "" when
    // cancelled. Empty: the file dialog through the dialog service.
    std::function<std::string(bool save, const std::string& title, const std::string& filter,
                              const std::string& folder)>
        ChooseFile;
    // The device of the stored port index 0 .. 7 (empty: "COM1" .. "COM8",
    // the system's serial devices in the order the port offers them).
    std::function<std::string(int index)> PortName;
    // The driver's time (the steady clock when null).
    TSmsClock* Clock = nullptr;
};

// The contact search over the data module: a private contacts query in name
// order and the record locator on "BdDirecc"; the query on the chosen
// contact, or nullptr when none was chosen (or there are no contacts).
std::function<TDataSet*()> ContactLocator(TFormModuloDatos& dataModule);

// The recipient search over the data module: the contacts query in
// name order, the record locator on "BdDirecc", the chosen contact's "Nombre"
// and "Movil".
std::function<bool(std::string&, std::string&)> ContactRecipientSearch(TFormModuloDatos& dataModule);

// The rules of the dialog's counter and buttons.
struct TSmsPhoneRules {
    // Whether the stored settings let the dialog open on its message page.
    static bool SettingsComplete(int baud, int maxCharacters) { return baud > 0 && maxCharacters > 0; }
    static int Remaining(int maxCharacters, int length) { return std::max(0, maxCharacters - length); }
    // "COM1" .. "COM8" for the stored port index 0 .. 7.
    static std::string PortName(int index) { return "COM" + std::to_string(index + 1); }
};

class TFormEnviarSms : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEnviarSms(TSmsPhoneHooks hooks, QWidget* owner = nullptr);
    ~TFormEnviarSms() override;

    QTabWidget* PageControl;
    QWidget* tsMensaje;
    QWidget* tsConfig;
    QLineEdit* edDestinatario;
    QPushButton* BtnSelecDestinatario;
    QLineEdit* edTelefono;
    QPlainTextEdit* mMensaje;
    QLabel* LblNumCarPtes;
    QLabel* LblEstado;
    QComboBox* cbPuerto;
    QComboBox* cbBaudios;
    QLineEdit* edPIN;
    QLineEdit* edCentral;
    QLineEdit* edNumaxCarMsg;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QAction* AccLeerFich;
    QAction* AccGrabarFich;

    std::unique_ptr<TSMSDriver> SMSDriver;

    void SetRecipient(const std::string& name, const std::string& mobile);
    void BtnAceptarClick();

private:
    void FormShow();
    void UpdateCounter();
    void UpdateSend();
    void ApplyMaxLength();
    int MaxCharacters() const;
    void StoreSettings();
    void SetStatus(const std::string& text);
    void RunMessageLoop();
    void SMSDriverSMSError(int id, const std::string& text);
    void SMSDriverSentSMS(const std::string& reference);
    void SearchRecipient();
    void LoadMessage();
    void SaveMessage();

    TSmsPhoneHooks hooks_;
    int maxLength_ = 0;
    bool errorShown_ = false;
    bool sent_ = false;
    int cursors_ = 0;
};

// Creates the dialog with the recipient and shows it modally; a second call
// while one is shown does nothing.
void ShowSmsByPhoneDialog(const std::string& name, const std::string& mobile, const TSmsPhoneHooks& hooks);

}  // namespace comms
}  // namespace vesora
