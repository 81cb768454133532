// TFormMsgUsuarios, the visible side: the small always-on-top window that
// lists the users of the network this station knows, shows whether
// messaging is active and offers the messaging commands. The messaging
// engine (lan_engine.h) is the same window's other side; this class shows its
// state and forwards the commands.
#pragma once

#include <memory>
#include <string>

#include "comms/lan_engine.h"
#include "foundation/forms/base_form.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBGrid;

// What the users window asks of the program.
class TUsersWindowHost {
public:
    virtual ~TUsersWindowHost() = default;
    virtual bool MessagesAllowed() = 0;
    virtual bool MessagesActive() = 0;
    // Inverts the messages-active option and switches messaging (SwitchLanMessaging(true)).
    virtual void ToggleMessagesActive() = 0;
    // Opens the folders window (the access code asked first when the options want it).
    virtual void ShowFolders() = 0;
    // Composes a message (NuevoMensajeRed): collective or to the preselected user (-1 none).
    virtual void Compose(bool collective, int recipientId) = 0;
    // The options dialog on its messages page.
    virtual void ShowOptions() = 0;
    // The program's delete confirmation for a user named so.
    virtual bool ConfirmDelete(const std::string& name) = 0;
    // The online filter kept between uses (NetworkUsersFiltered).
    virtual bool StoredFilter() = 0;
    virtual void StoreFilter(bool filtered) = 0;
    // The program's title, for the caption.
    virtual std::string ProgramTitle() = 0;
};

class TFormMsgUsuarios : public tFormBase {
    Q_OBJECT
public:
    // users: the grid's dataset (TblMsgUsrDlg); engine: the messaging engine.
    TFormMsgUsuarios(TDataSet& users, lan::TEngine& engine, TUsersWindowHost& host, QWidget* owner = nullptr);
    ~TFormMsgUsuarios() override;

    // The actions' and the status icon's state (ActualizarEstadoMensajes).
    void ActualizarEstadoMensajes();
    // The row count (MostrarNumUsuarios).
    void MostrarNumUsuarios();
    // The popup menu's state (MenuMensajesPopup); the main window's own menu calls it too.
    void MenuMensajesPopup();
    // The display name shown (edNombre), as AnunciarCambioNombre compares it.
    std::string ShownName() const;
    void SetShownName(const std::string& name);

    QLabel* ImgEstadoUsr;
    QLineEdit* edNombre;
    QLabel* PanelNumReg;
    QToolButton* BtnMenu;
    QToolButton* BtnFiltroOnline;
    TDBGrid* DBGrid;
    QMenu* MenuMensajes;
    QAction* AccVerMensajes;
    QAction* AccPresentarUsuarios;
    QAction* AccEnviarMsg;
    QAction* AccEnviarBroad;
    QAction* AccEliminarUsr;
    QAction* AccUsrOnline;
    QAction* AccOpciones;
    QAction* AccFiltroOnline;

private:
    void PlaceWindow();
    void FormShow();
    void FormClose();
    void SetOnlineFilter(bool on);
    void AccEliminarUsrExecute();
    void AccUsrOnlineExecute();

    TDataSet& users_;
    lan::TEngine& engine_;
    TUsersWindowHost& host_;
    std::unique_ptr<TDataSource> source_;
};

}  // namespace vesora
