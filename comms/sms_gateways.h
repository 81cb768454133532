// The SMS gateways kept in "BdWebsSms": the send dialog that opens a
// gateway's page for one message (TFormEnviarSmsWeb), the list window
// (TFormWebsSms) and its editor (TFormEditarWebsSms). Each window borrows the
// gateway table (the data module's TblWebsSms); the list window opens it when
// it was closed and closes it again only in that case.
//
// A gateway's password is shown as "*" in the list and masked in the editor.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comms/sms_phone_dialog.h"
#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vesora {
class TDBGrid;
class TDataSet;
class TDataSource;
}

namespace vesora::comms {

class TFormNavWebsSms;

inline constexpr int DefaultGatewayCharacters = 155;

class TFormEnviarSmsWeb : public tFormBase {
    Q_OBJECT
public:
    TFormEnviarSmsWeb(TDataSet& gateways, TSmsPhoneHooks hooks, QWidget* owner = nullptr);
    ~TFormEnviarSmsWeb() override;

    QComboBox* luWebsSms;
    QLineEdit* edDestinatario;
    QPushButton* BtnSelecDestinatario;
    QLineEdit* edTelefono;
    QPlainTextEdit* mMensaje;
    QLabel* LblNumCarPtes;
    QPushButton* BtnAceptar;
    QPushButton* BtnEditarWebsSms;
    QPushButton* BtnCancelar;
    QAction* AccLeerFich;
    QAction* AccGrabarFich;
    TFormNavWebsSms* Nav;

    void SetRecipient(const std::string& name, const std::string& mobile);
    int MaxLength() const { return maxLength_; }
    void luWebsSmsClick();
    void BtnAceptarClick();

private:
    void FormShow();
    void LoadGateways();
    void UpdateCounter();
    int GatewayId() const;

    TDataSet& gateways_;
    TSmsPhoneHooks hooks_;
    int maxLength_ = DefaultGatewayCharacters;
};

class TFormWebsSms : public tFormBase {
    Q_OBJECT
public:
    explicit TFormWebsSms(TDataSet& gateways, QWidget* owner = nullptr);
    ~TFormWebsSms() override;

    // The table's rows; its current row is the table's.
    TDBGrid* Grid;
    QPlainTextEdit* mNotas;
    QLabel* LblNumReg;
    QAction* AccEditar;
    QAction* AccCrear;
    QAction* AccBorrar;
    QAction* AccCerrar;

    // Shows the count, the current row's notes and the actions anew. The
    // table's after-open, after-post, after-delete and after-scroll events
    // run it while the window lives.
    void Refresh();
    // Runs the editor in mode 1 edit, 2 add, 3 delete on the current row.
    void RunEditor(int mode);

private:
    void AttachTableEvents();
    void DetachTableEvents();

    TDataSet& gateways_;
    std::unique_ptr<TDataSource> source_;
    bool opened_ = false;
    // The table's own handlers of the events the window joins; they still
    // run first and come back when the window goes.
    std::function<void(TDataSet*)> afterOpen_, afterPost_, afterDelete_, afterScroll_;
};

class TFormEditarWebsSms : public tFormBase {
    Q_OBJECT
public:
    // Mode 1 edits the table's current row, 2 appends one, 3 shows it
    // read-only and deletes it on OK.
    TFormEditarWebsSms(TDataSet& gateways, int mode, QWidget* owner = nullptr);
    // Puts the character count's alignment back.
    ~TFormEditarWebsSms() override;

    QLineEdit* edNombre;
    QPlainTextEdit* mWeb;
    QPlainTextEdit* mNotas;
    QLineEdit* edUsuario;
    QLineEdit* edPassword;
    QLineEdit* edNumaxCar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    bool CanSave() const;

private:
    void Accept();
    bool Changed() const;

    TDataSet& gateways_;
    int mode_;
    std::string original_;
    bool saved_ = false;
    // The character count's alignment, put back when the editor goes.
    int countAlignment_ = -1;
};

// Creates the send dialog with the recipient and shows it modally; a second
// call while one is shown does nothing.
void ShowSmsByWebDialog(const std::string& name, const std::string& mobile, TDataSet& gateways,
                        const TSmsPhoneHooks& hooks);
// The list window, shown modally.
void ShowSmsGatewaysWindow(TDataSet& gateways);

}  // namespace vesora::comms
