// The messaging engine of the local network: who is on line, the sending of
// stored messages, their receipt and acknowledgement. Every station
// broadcasts its datagrams (lan_datagram.h) to the whole segment on one port
// and listens there; it learns the others from their announcements and keeps
// them in BdMsgUsr, keeps every message in BdMensajes and, for a collective
// message, the recipients still to reach in BdMsgBroad.
//
// The engine is a plain class over a transport, a host and the tables. It
// borrows the users dataset that stays open while the program runs (the data
// module's TblMsgUsr) and opens table objects of its own on BdMensajes,
// BdMsgUsr and BdMsgBroad for the length of one operation. Everything runs on
// the main thread.
//
// One datagram is finished before the next: what asks the user anything (the
// access code before a pop-up, the pop-up itself, the warning of a message
// given up) is queued while a datagram or a send is handled and runs once the
// engine has returned to its caller; a datagram that arrives while such a
// dialog is open is stored and acknowledged before the dialog's turn comes
// back, never inside another handler.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/lan_datagram.h"
#include "comms/lan_transport.h"

namespace vesora {
class TDataSet;
}

namespace vesora::lan {

// The options the engine reads, as the host holds them now.
struct TSettings {
    bool Allowed = false;           // chbMensajesRed
    bool Active = true;             // chbMsgActivos
    std::string DisplayName;        // edUsrRed
    int Port = kDefaultPort;        // edPuertoUDP
    bool ShowAtOnce = true;         // chbPresentarMsg
    bool Sound = true;              // chbSonidoMsgRed
    std::string SoundFile;          // edSonidoMsgRed
    bool WarnPending = true;        // chbAvisarMsgNoEnviado
    bool PasswordToView = false;    // chbPasswordVerMsgRed
    int MaxSends = 3;               // NetworkSendAttempts
};

// What the engine asks of the program around it. Tests give a recording one.
class THost {
public:
    virtual ~THost() = default;

    virtual TSettings Settings() = 0;
    // Sets the messages-active option (after a failure to sign on).
    virtual void SetMessagesActive(bool active) = 0;
    // The main window has finished its start-up.
    virtual bool StartupComplete() = 0;
    // The data module's permanent datasets are open.
    virtual bool PermanentDatasetsOpen() = 0;
    // The main window's switch: signs on or off by the options, then
    // refreshes its message icons (the program joins it to TMessaging::Switch).
    virtual void SwitchLanMessaging(bool enable) = 0;
    // Adds one to the unread counter and refreshes the main window's icons.
    virtual void CountUnreadMessage() = 0;
    // Whether the folders window exists and is visible.
    virtual bool FoldersWindowVisible() = 0;

    // A warning box with the default title, and one with its own title.
    virtual void ShowWarning(const std::string& text, const std::string& title = "") = 0;
    // The program-wide handler: shows the error with the caller's text.
    virtual void HandleException(const std::exception& error, const std::string& text) = 0;
    // Asks the access code with that caption; true when given.
    virtual bool AskAccessCode(const std::string& caption) = 0;
    // The program's title, for captions.
    virtual std::string ProgramTitle() = 0;
    // Plays the sound file without waiting when it exists, else beeps.
    virtual void PlayArrivalSound(const std::string& file) = 0;
    // Shows the pop-up of a received message without waiting.
    virtual void ShowReceivedMessage(int messageId) = 0;

    // The messages table's dataset (TblMsgMsg) and the users window's one
    // (TblMsgUsrDlg) are refreshed when open and browsing; the users window
    // shows its count and its status.
    virtual void MessagesChanged() {}
    virtual void UsersChanged() {}
    virtual void StateChanged() {}
    // Starts or stops the one-shot 15-second timer (its tick is TimerMsgTimer).
    virtual void SetTimerMsg(bool enabled) = 0;
    virtual bool TimerMsgRunning() = 0;
};

// Makes a closed table object of the messaging database by table name.
using TTableMaker = std::function<std::unique_ptr<TDataSet>(const std::string& table)>;

// Folders (Bandeja) and kinds (Tipo) of BdMensajes.
enum TFolder : int { bnRecibidos = 0, bnEnviados = 1, bnPorEnviar = 2, bnBorrados = 3 };
enum TKind : int { tmIndividualRecibido = 0, tmColectivoRecibido = 1, tmIndividualEnviado = 2,
                   tmColectivoEnviado = 3 };

inline constexpr const char* kGivenUpText =
    "Le message a été envoyé mais impossible de confirmer que le destinataire l'a bien reçu.";
inline constexpr const char* kPendingTitle = "Message en attente d'envoi";
inline constexpr const char* kPendingText =
    "Le message a été enregistré dans le Dossier des messages en attente d'envoi, mais n'a pas encore été "
    "envoyé, parce que l'émetteur ou d'autres destinataire n'ont pas activé les messages du réseau.";
inline constexpr const char* kSignOnFailedText =
    "Nous n'avons pas pu activer les messages de réseau.\rVérifiez que la configuration de ces messages est "
    "correcte.";

class TEngine {
public:
    // user and computer: the station's identity (QueryUserName,
    // QueryComputerName); users: the dataset of BdMsgUsr that stays open
    // (index IndNombre); all four are borrowed for the engine's life.
    TEngine(THost& host, TTransport& transport, TDataSet& users, TTableMaker tables, std::string user,
            std::string computer);
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    const std::string& User() const { return user_; }
    const std::string& Computer() const { return computer_; }
    bool Initialised() const { return initialised_; }
    // The address announced in ON and OF (the local address by default).
    std::string DireccionLocal;

    // --- Switching --------------------------------------------------------------------------
    void SignOnNetworkMessages();
    void SignOffNetworkMessages();
    // The main window's switch: with enable and messages allowed and
    // active, sign on, else sign off.
    void Switch(bool enable);
    // Announces a changed display name when it differs from shownName (the
    // users window's edNombre); returns the name to show.
    std::string AnunciarCambioNombre(const std::string& shownName);
    // Whether the station is listening and active (the status icon).
    bool IsListening() const { return transport_.IsOpen(); }

    // --- Sending stored messages -------------------------------------------------------------
    bool EnviarMensajeIndividual(int messageId);
    bool EnviarMensajeColectivo(int messageId, const std::vector<int>& recipients);
    bool EnviarMensajeLista(int messageId, const std::optional<std::vector<int>>& recipients);
    void EnviarMensajesPendientes(int userId);
    // After the editor stored a new message: sends it as its kind and choice
    // ask ("Seleccionados" goes by list) and warns when it stays pending.
    void SendNewMessage(int messageId, bool selectedRecipients, const std::vector<int>& recipients);
    static constexpr std::size_t MaxCaracteresMensaje() { return kMaxMessageCharacters; }

    // --- Events ------------------------------------------------------------------------------------
    void UDPServerUDPRead(const std::string& bytes);
    void TimerMsgTimer();

    // --- Users table upkeep ------------------------------------------------------------------------
    void DesconectarUsuarios();
    // The own row's id, -1 when there is none.
    int OwnUserId();

    // Runs the dialogs queued meanwhile (also done on return from every entry).
    void RunQueued();

private:
    class TEntry;
    friend class TEntry;

    TStation Station() const;
    bool Active() const;
    void Broadcast(const TDatagram& datagram);
    void Defer(std::function<void()> dialog);

    bool LocateUser(const std::string& user, const std::string& computer);
    bool IsOwn(const std::string& user, const std::string& computer) const;
    void MarcarUsuario(const std::string& name, bool online);
    void AnadirUsuario(const std::string& name, const std::string& user, const std::string& computer,
                       const std::string& address, bool online);
    void ActualizarUsuarioPropio(bool online);
    void PedirListaUsuarios();
    void AnunciarActivo();
    void AnunciarInactivo();
    // Opens or closes the port by the options; the first opening asks who is there.
    void OpenTransport();

    void HandleDatagram(const TDatagram& datagram);
    void ReceiveMessage(const TDatagram& datagram);
    int GuardarMensajeRecibido(const std::string& destination, const std::string& user, const std::string& computer,
                               int senderId, bool urgent, int replyTo, int recipients,
                               const std::vector<std::string>& text);
    void ConfirmarEntrega(int messageId);
    void OnReceived(int messageId);

    THost& host_;
    TTransport& transport_;
    TDataSet& users_;
    TTableMaker tables_;
    std::string user_;
    std::string computer_;
    bool initialised_ = false;
    int depth_ = 0;
    bool draining_ = false;
    std::deque<std::function<void()>> queued_;
};

}  // namespace vesora::lan
