// The messaging engine. Table objects of its own are opened per operation
// and closed on every way out; walks that change the rows they walk first
// take the ids, then change each row, so that a row leaving the filtered view
// never makes the walk skip the next one.
#include "comms/lan_engine.h"

#include <algorithm>

#include "comms/lan_tables.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/variant.h"
#include "platform/os/date_time.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora::lan {

namespace {

constexpr const char* kUsersTable = "BdMsgUsr";
constexpr const char* kMessagesTable = "BdMensajes";
constexpr const char* kBroadTable = "BdMsgBroad";

// The result is dereferenced untested, so the name must be a field of the table. The table is
// const but the field can be written, which lets one helper serve reads and writes.
TField& F(const TDataSet& table, const char* name) { return *table.FieldByName(name); }
int IntOf(const TDataSet& table, const char* name) { return F(table, name).AsInteger(); }

// The ids of every row the table shows, in its order.
std::vector<int> Ids(TDataSet& table) {
    // Moves the table's cursor to the end; a caller that needs a row must locate it afterwards.
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(IntOf(table, "IdRegistro"));
    return ids;
}

std::string JoinText(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CR LF too, so "a" and "b" are stored as "a", CR LF, "b", CR LF. The
    // search for repetitions compares texts in this form.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The datagram of a stored message (the row current in messages).
TMessageDatagram StoredMessage(const TDataSet& messages, int messageId, const std::string& user,
                               const std::string& computer, std::string destination, int recipients) {
    const TField& origin = F(messages, "IdRegOrigen");
    return {.Destination = std::move(destination),
            .SenderUser = user,
            .SenderComputer = computer,
            .MessageId = messageId,
            .Urgent = F(messages, "fUrgente").AsBoolean(),
            .OriginId = origin.IsNull() ? std::nullopt : std::optional<int>(origin.AsInteger()),
            .Recipients = recipients,
            .TextLines = TextLines(F(messages, "mMensaje").AsString())};
}

// The lines a command's datagram must hold: the common three and the
// command's own (an MS needs those up to its recipient count; its text may
// be empty). Unknown commands are ignored anyway.
std::size_t LinesOfCommand(const std::string& command) {
    // The seventh line is the address; HandleDatagram reads it when an ON comes from a station
    // without a row.
    if (command == "ON" || command == "OF") return 7;
    if (command == "LU" || command == "CN") return 6;
    if (command == "OK") return 5;
    if (command == "MS") return 10;
    return 3;
}

// A recipient still to reach: the user current in users.
void AddRecipientRow(TDataSet& broad, int messageId, const TDataSet& users) {
    broad.Append();
    F(broad, "pMensaje").SetAsInteger(messageId);
    F(broad, "pUsuario").SetAsInteger(IntOf(users, "IdRegistro"));
    // The recipient row's sUsuario takes the display name, sNombre, not the user's own sUsuario
    // field.
    F(broad, "sUsuario").SetAsString(F(users, "sNombre").AsString());
    broad.Post();
}

}  // namespace

// Marks the engine busy for one entry's length; the outermost one runs the
// dialogs queued meanwhile on its way out.
class TEngine::TEntry {
public:
    // Entries nest, for example EnviarMensajesPendientes, EnviarMensajeIndividual and
    // EnviarMensajeLista, so a depth is counted instead of setting a flag.
    explicit TEntry(TEngine& engine) : engine_(engine) { ++engine_.depth_; }
    ~TEntry() {
        // The depth drops before the test because RunQueued refuses to work while it is above 0.
        if (--engine_.depth_ == 0) engine_.RunQueued();
    }
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;

private:
    TEngine& engine_;
};

// The host, the transport and the users table are held by reference and must outlive the engine.
// DireccionLocal reads the computer parameter, which is later moved into computer_, so it must
// stay declared before that member.
TEngine::TEngine(THost& host, TTransport& transport, TDataSet& users, TTableMaker tables, std::string user,
                 std::string computer)
    : DireccionLocal(LocalAddress(computer)),
      host_(host),
      transport_(transport),
      users_(users),
      tables_(std::move(tables)),
      user_(std::move(user)),
      computer_(std::move(computer)) {
    transport_.OnDatagram = [this](const std::string& bytes) { UDPServerUDPRead(bytes); };
}

// The callback holds a pointer to this engine; the transport lives on and must not call it
// afterwards.
TEngine::~TEngine() { transport_.OnDatagram = nullptr; }

// Just queues: the dialog runs when the outermost entry ends, after the tables opened inside it
// are closed.
void TEngine::Defer(std::function<void()> dialog) { queued_.push_back(std::move(dialog)); }

void TEngine::RunQueued() {
    // A dialog may enter the engine again, and that entry's end brings control back here at depth
    // 0. The draining flag makes the inner call return; the loop already running takes whatever
    // was queued.
    if (draining_ || depth_ > 0) return;
    draining_ = true;
    while (!queued_.empty()) {
        // Taken off the queue before it runs, so a dialog that queues another or throws is not run
        // twice.
        auto dialog = std::move(queued_.front());
        queued_.pop_front();
        try {
            dialog();
        } catch (const std::exception& error) {
            // This runs inside TEntry's destructor, which an exception must not leave, as that
            // would end the program. The failure is reported and the next dialog still runs.
            host_.HandleException(error, "");
        }
    }
    draining_ = false;
}

// The settings are asked for at each call, so a changed display name is in the next datagram.
TStation TEngine::Station() const { return {host_.Settings().DisplayName, user_, computer_}; }

bool TEngine::Active() const { return host_.Settings().Active; }

// Even a message for one station goes to all; its "#" destination tells the others to ignore it. A
// failure leaves as an exception and the caller decides what it means.
void TEngine::Broadcast(const TDatagram& datagram) { transport_.Broadcast(datagram.Wire()); }

bool TEngine::IsOwn(const std::string& user, const std::string& computer) const {
    return SameText(user + computer, user_ + computer_);
}

// --- Users table ---------------------------------------------------------------------------------

bool TEngine::LocateUser(const std::string& user, const std::string& computer) {
    // On success the found row is current in users_, and MarcarUsuario and the id reads work on
    // that row. A closed table counts as not found.
    return users_.Active() &&
           users_.Locate("sUsuario;sPc", VarArrayOf({Variant(user), Variant(computer)}), {loCaseInsensitive});
}

int TEngine::OwnUserId() { return LocateUser(user_, computer_) ? IntOf(users_, "IdRegistro") : -1; }

void TEngine::MarcarUsuario(const std::string& name, bool online) {
    // An empty name means that the stored one is kept.
    const bool sameName = name.empty() || name == F(users_, "sNombre").AsString();
    // Nothing is written when nothing changed, so repeated ON datagrams neither renew
    // UltimaConexion nor make the host redraw.
    if (F(users_, "fOnline").AsBoolean() == online && sameName) return;
    users_.Edit();
    F(users_, "fOnline").SetAsBoolean(online);
    // Going offline leaves the time of the last activity as it was.
    if (online) F(users_, "UltimaConexion").SetAsDateTime(Now());
    if (!sameName) F(users_, "sNombre").SetAsString(name);
    users_.Post();
    host_.UsersChanged();
}

void TEngine::AnadirUsuario(const std::string& name, const std::string& user, const std::string& computer,
                            const std::string& address, bool online) {
    // Callers look for the user and computer first and come here when there is no such row, which
    // keeps one row per station.
    users_.Append();
    F(users_, "sNombre").SetAsString(name);
    F(users_, "sUsuario").SetAsString(user);
    F(users_, "sPc").SetAsString(computer);
    F(users_, "sHost").SetAsString(address);
    F(users_, "fOnline").SetAsBoolean(online);
    F(users_, "UltimaConexion").SetAsDateTime(Now());
    users_.Post();
    host_.UsersChanged();
}

void TEngine::ActualizarUsuarioPropio(bool online) {
    if (!users_.Active()) return;
    if (LocateUser(user_, computer_))
        MarcarUsuario(host_.Settings().DisplayName, online);
    else
        AnadirUsuario(host_.Settings().DisplayName, user_, computer_, DireccionLocal, online);
}

void TEngine::DesconectarUsuarios() {
    std::vector<int> online;
    {
        // This table is closed before the rows are changed through an unfiltered one, where a row
        // stays visible after its fOnline turns false.
        TOpenTable users(tables_, kUsersTable, "fOnline = True");
        online = Ids(*users);
    }
    if (!online.empty()) {
        TOpenTable users(tables_, kUsersTable);
        for (int id : online) {
            // A row can have gone between the two openings; it is then passed over.
            if (!users.LocateId(id)) continue;
            users->Edit();
            F(*users, "fOnline").SetAsBoolean(false);
            users->Post();
        }
    }
    // The changes were made through another table object, so the shared one has to read them
    // again.
    if (users_.Active()) users_.Refresh();
    host_.UsersChanged();
}

// --- Announcements ------------------------------------------------------------------------------

void TEngine::PedirListaUsuarios() {
    if (!transport_.IsOpen()) return;
    Broadcast(ListUsers(Station()));
    // While this timer runs, the ON answers do not start a sending of their own; TimerMsgTimer
    // then sends everything pending in one pass.
    host_.SetTimerMsg(true);
}

void TEngine::AnunciarActivo() {
    if (!transport_.IsOpen()) return;
    // The own row is marked before the broadcast, so it is right even when the broadcast throws.
    ActualizarUsuarioPropio(true);
    Broadcast(Online(Station(), DireccionLocal));
}

void TEngine::AnunciarInactivo() {
    if (!transport_.IsOpen()) return;
    ActualizarUsuarioPropio(false);
    // A failed farewell is ignored, since the station must still be able to go inactive.
    try {
        Broadcast(Offline(Station(), DireccionLocal));
    } catch (const std::exception&) {
    }
}

std::string TEngine::AnunciarCambioNombre(const std::string& shownName) {
    TEntry entry(*this);
    const std::string name = host_.Settings().DisplayName;
    // Announced only when the name differs from the one the caller shows. The current name is
    // returned even when the datagram fails.
    if (shownName != name && transport_.IsOpen()) {
        try {
            Broadcast(ChangeName(Station()));
        } catch (const std::exception&) {
        }
    }
    return name;
}

void TEngine::OpenTransport() {
    const TSettings settings = host_.Settings();
    // Not allowed means no open port at all; allowed but inactive still listens.
    if (!settings.Allowed) {
        transport_.Close();
        return;
    }
    transport_.Open(UsablePort(settings.Port));
    // The first time since the start: everybody offline until announced, and the list asked.
    if (!initialised_) {
        // Everybody is set offline before the list is asked for, so that the answers are not
        // undone.
        DesconectarUsuarios();
        PedirListaUsuarios();
        // With the users table closed this stays false, and the next opening marks and asks again.
        initialised_ = users_.Active();
    }
}

// --- Switching ------------------------------------------------------------------------------------

void TEngine::SignOnNetworkMessages() {
    TEntry entry(*this);
    if (!host_.StartupComplete()) return;
    try {
        // Opening comes first because both announcements return at once on a closed transport. An
        // inactive station also opens it and announces OF.
        OpenTransport();
        if (Active())
            AnunciarActivo();
        else
            AnunciarInactivo();
    } catch (const std::exception& error) {
        // Without an open port, what was known of the others grows old, so the next opening starts
        // afresh.
        if (!transport_.IsOpen()) initialised_ = false;
        // The error is shown and the setting cleared only if messages were active; an inactive
        // station fails silently.
        if (Active()) {
            host_.HandleException(error, kSignOnFailedText);
            host_.SetMessagesActive(false);
            host_.SwitchLanMessaging(false);
        }
    }
    host_.StateChanged();
}

void TEngine::SignOffNetworkMessages() {
    TEntry entry(*this);
    // Stops a pass over the pending messages that was still waiting for its time.
    host_.SetTimerMsg(false);
    // The OF has to leave before OpenTransport, which closes the port when messages are no longer
    // allowed.
    AnunciarInactivo();
    try {
        // Not a plain close: while messages are allowed the port stays open, so the users' states
        // are still followed although messages are ignored.
        OpenTransport();
    } catch (const std::exception&) {
        transport_.Close();
    }
    if (!transport_.IsOpen()) initialised_ = false;
    host_.StateChanged();
    // AnunciarInactivo leaves the own row alone when the transport is closed, so the row is marked
    // here as well; MarcarUsuario does nothing if it is already offline.
    if (users_.Active() && LocateUser(user_, computer_)) MarcarUsuario(host_.Settings().DisplayName, false);
}

void TEngine::Switch(bool enable) {
    const TSettings settings = host_.Settings();
    if (enable && settings.Allowed && settings.Active)
        SignOnNetworkMessages();
    else
        SignOffNetworkMessages();
}

void TEngine::TimerMsgTimer() {
    TEntry entry(*this);
    // Stopped first, so that one start gives one pass.
    host_.SetTimerMsg(false);
    if (!host_.PermanentDatasetsOpen()) {
        // The tables are not open yet: the same wait begins again and nothing is lost.
        host_.SetTimerMsg(true);
        return;
    }
    try {
        // The value -1 selects the pending messages of all users.
        EnviarMensajesPendientes(-1);
    } catch (const std::exception&) {
    }
}

// --- Sending ----------------------------------------------------------------------------------------

void TEngine::EnviarMensajesPendientes(int userId) {
    TEntry entry(*this);
    if (!transport_.IsOpen() || !Active()) return;
    // For one user, say 7, the filter takes the messages with pDestino 7 and also those below 1:
    // these are collective, and 7 may be among their remaining recipients.
    const std::string filter =
        userId == -1 ? "(Bandeja = " + std::to_string(bnPorEnviar) + ")"
                     : "((pDestino < 1) or (pDestino = " + std::to_string(userId) + ")) and (Bandeja = " +
                           std::to_string(bnPorEnviar) + ")";
    std::vector<int> pending;
    {
        TOpenTable messages(tables_, kMessagesTable, filter);
        pending = Ids(*messages);
    }
    for (int id : pending) EnviarMensajeIndividual(id);
}

bool TEngine::EnviarMensajeIndividual(int messageId) {
    TEntry entry(*this);
    bool delivered = false;
    {
        TOpenTable messages(tables_, kMessagesTable);
        if (!messages.LocateId(messageId)) return false;
        const int recipient = IntOf(*messages, "pDestino");
        // A collective message has its open recipients in the recipient table already, so no new
        // list is passed.
        if (recipient <= 0) {
            delivered = EnviarMensajeLista(messageId, std::nullopt);
        } else {
            // An offline recipient costs no attempt: the message stays pending until that station
            // announces itself or the next full pass.
            if (!users_.Active() || !users_.Locate("IdRegistro", Variant(recipient), {}) ||
                !F(users_, "fOnline").AsBoolean())
                return false;
            const int sends = IntOf(*messages, "NumEnvios");
            messages->Edit();
            // With MaxSends 3, counts 0, 1 and 2 send; the fourth call finds 3 and gives up.
            if (sends < host_.Settings().MaxSends) {
                const TMessageDatagram message =
                    StoredMessage(*messages, messageId, user_, computer_,
                                  "#" + F(users_, "sUsuario").AsString() + F(users_, "sPc").AsString(),
                                  IntOf(*messages, "NumDestinatarios"));
                try {
                    Broadcast(Message(message));
                    // Delivered means here that the datagram went out. The row stays in
                    // bnPorEnviar until the recipient's OK reaches ConfirmarEntrega.
                    delivered = true;
                } catch (const std::exception&) {
                }
                // A failed broadcast counts as an attempt too, so the limit is reached in either
                // case.
                F(*messages, "NumEnvios").SetAsInteger(sends + 1);
                messages->Post();
            } else {
                // Giving up moves the message out of the pending folder, with fRecibido false to
                // tell it from a confirmed one.
                F(*messages, "Bandeja").SetAsInteger(bnEnviados);
                F(*messages, "fRecibido").SetAsBoolean(false);
                messages->Post();
                // Deferred because the messages table is still open and edited in this block.
                Defer([this] { host_.ShowWarning(kGivenUpText); });
            }
        }
    }
    host_.MessagesChanged();
    return delivered;
}

bool TEngine::EnviarMensajeColectivo(int messageId, const std::vector<int>& recipients) {
    TEntry entry(*this);
    {
        TOpenTable messages(tables_, kMessagesTable);
        if (!messages.LocateId(messageId) || IntOf(*messages, "pDestino") >= 1) return false;
        bool sent = false;
        if (transport_.IsOpen() && Active()) {
            // A bare "*" addresses every station, so one datagram is enough whatever the number of
            // recipients.
            const TMessageDatagram message = StoredMessage(*messages, messageId, user_, computer_, "*",
                                                           static_cast<int>(recipients.size()));
            try {
                Broadcast(Message(message));
                sent = true;
            } catch (const std::exception&) {
            }
        }
        messages->Edit();
        F(*messages, "NumEnvios").SetAsInteger(IntOf(*messages, "NumEnvios") + 1);
        F(*messages, "NumDestinatarios").SetAsInteger(static_cast<int>(recipients.size()));
        bool anyLeft = false;
        {
            TOpenTable broad(tables_, kBroadTable);
            for (int userId : recipients) {
                // Recipients whose row no longer exists are left out, as there is nobody to reach
                // later.
                if (!users_.Active() || !users_.Locate("IdRegistro", Variant(userId), {})) continue;
                if (IsOwn(F(users_, "sUsuario").AsString(), F(users_, "sPc").AsString())) continue;
                // Rows are kept for those the datagram could not reach. With two recipients online
                // and one offline, a successful broadcast leaves one row; a failed one leaves all
                // three.
                if (sent && F(users_, "fOnline").AsBoolean()) continue;
                AddRecipientRow(*broad, messageId, users_);
                anyLeft = true;
            }
        }
        const bool delivered = sent && !anyLeft;
        // While a row is left the message stays pending, and EnviarMensajeLista later reaches the
        // rest by name.
        if (delivered) F(*messages, "Bandeja").SetAsInteger(bnEnviados);
        messages->Post();
        host_.MessagesChanged();
        return delivered;
    }
}

bool TEngine::EnviarMensajeLista(int messageId, const std::optional<std::vector<int>>& recipients) {
    TEntry entry(*this);
    // A list is passed at the first sending; none means that the rows were stored earlier. They
    // are written before the transport is tested, so the choice of recipients survives when
    // nothing can be sent now.
    if (recipients) {
        TOpenTable broad(tables_, kBroadTable);
        for (int userId : *recipients) {
            if (!users_.Active() || !users_.Locate("IdRegistro", Variant(userId), {})) continue;
            AddRecipientRow(*broad, messageId, users_);
        }
    }
    if (!transport_.IsOpen() || !Active()) return false;
    TOpenTable messages(tables_, kMessagesTable);
    if (!messages.LocateId(messageId) || IntOf(*messages, "pDestino") >= 1) return false;

    TMessageDatagram message =
        StoredMessage(*messages, messageId, user_, computer_, "*", IntOf(*messages, "NumDestinatarios"));
    // Measured with the destination "*" alone; the entries' lengths are added to it as they are
    // collected.
    const std::size_t baseSize = MessageWireSize(message);

    // The rows to reach, taken once; then each datagram carries as many
    // online recipients as fit (100 at most, and within one UDP datagram).
    std::vector<int> rows;
    {
        TOpenTable broad(tables_, kBroadTable, "pMensaje = " + std::to_string(messageId));
        rows = Ids(*broad);
    }
    TOpenTable broad(tables_, kBroadTable);
    struct TEntryOf {
        int Row;
        std::string Text;
    };
    std::vector<TEntryOf> collected;
    std::size_t size = baseSize;
    bool failed = false;
    // Sends the collected entries as one datagram. Their rows are deleted after the broadcast
    // succeeds, so after a failure they are still there for the next attempt.
    auto send = [&] {
        std::string destination = "*";
        for (const TEntryOf& e : collected) destination += e.Text;
        message.Destination = destination;
        try {
            Broadcast(Message(message));
        } catch (const std::exception&) {
            failed = true;
            return;
        }
        for (const TEntryOf& e : collected)
            if (broad.LocateId(e.Row)) broad->Delete();
        collected.clear();
        size = baseSize;
    };
    for (int row : rows) {
        if (failed) break;
        // Locates afresh for each row, as send() moves this table's cursor when it deletes.
        if (!broad.LocateId(row)) continue;
        const int userId = IntOf(*broad, "pUsuario");
        if (!users_.Active() || !users_.Locate("IdRegistro", Variant(userId), {})) {
            // The user is gone, and a row kept for them would hold the message in the pending
            // folder for good.
            broad->Delete();
            continue;
        }
        // Offline recipients keep their row and are tried again at a later sending.
        if (!F(users_, "fOnline").AsBoolean()) continue;
        std::string text = F(users_, "sUsuario").AsString() + F(users_, "sPc").AsString() + ";";
        const std::size_t length = WireLength(text);
        // Tested before the entry is added: at 65,500 bytes an entry of 12 would make 65,512,
        // above 65,507, so the collected ones go first. The list must not be empty, since a bare
        // "*" would address everybody.
        if (!collected.empty() && size + length > kMaxDatagramBytes) send();
        // After a failed send the old entries are still collected; adding to them would serve
        // nothing.
        if (failed) break;
        collected.push_back({row, std::move(text)});
        size += length;
        if (collected.size() == kMaxEntriesPerDatagram) send();
    }
    // Sends the last, partly filled group; with nobody collected no datagram may go out, for the
    // same reason as above.
    if (!failed && !collected.empty()) send();

    bool remain = false;
    {
        TOpenTable left(tables_, kBroadTable, "pMensaje = " + std::to_string(messageId));
        remain = !left->IsEmpty();
    }
    // Rows remain for offline recipients or after a failure, and the message then stays pending.
    if (remain) {
        host_.MessagesChanged();
        return false;
    }
    messages->Edit();
    F(*messages, "Bandeja").SetAsInteger(bnEnviados);
    messages->Post();
    host_.MessagesChanged();
    return true;
}

void TEngine::SendNewMessage(int messageId, bool selectedRecipients, const std::vector<int>& recipients) {
    TEntry entry(*this);
    bool individual = false;
    {
        TOpenTable messages(tables_, kMessagesTable);
        if (!messages.LocateId(messageId)) return;
        // The kind is read and the table closed before sending, because the sending methods open
        // their own.
        individual = IntOf(*messages, "pDestino") > 0;
    }
    bool delivered = false;
    if (individual)
        delivered = EnviarMensajeIndividual(messageId);
    else if (selectedRecipients)
        delivered = EnviarMensajeLista(messageId, recipients);
    else
        delivered = EnviarMensajeColectivo(messageId, recipients);
    // Deferred so that the box appears after this entry has closed its tables. Each false result
    // leads here, whether the recipient is offline or the transport closed.
    if (!delivered && host_.Settings().WarnPending) Defer([this] { host_.ShowWarning(kPendingText, kPendingTitle); });
}

// --- Receiving ------------------------------------------------------------------------------------

void TEngine::UDPServerUDPRead(const std::string& bytes) {
    TEntry entry(*this);
    try {
        HandleDatagram(TDatagram::Parse(bytes));
    } catch (...) {
        // A datagram that cannot be handled is dropped; the next one is handled normally.
    }
}

void TEngine::HandleDatagram(const TDatagram& datagram) {
    if (!datagram.IsCurrentVersion() || !users_.Active()) return;
    const std::string& command = datagram.Command();
    // A datagram that lacks a line its command reads is malformed: it is
    // dropped whole, never read with the missing lines taken as empty.
    if (datagram.Lines.size() < LinesOfCommand(command)) return;
    const std::string& user = datagram.Line(5);
    const std::string& computer = datagram.Line(6);
    // A station is known by its user and computer, and a user announcing or
    // renaming itself by its name too: a datagram that leaves one of them
    // empty names nobody and is dropped as well.
    if (command != "OK" && LinesOfCommand(command) >= 6 && (user.empty() || computer.empty())) return;
    if ((command == "ON" || command == "OF" || command == "CN") && datagram.Line(4).empty()) return;
    if (command == "LU") {
        // An active station answers with its own ON; the one that asked ignores its own question.
        if (Active() && !IsOwn(user, computer)) AnunciarActivo();
    } else if (command == "ON") {
        if (!IsOwn(user, computer)) {
            if (LocateUser(user, computer))
                MarcarUsuario(datagram.Line(4), true);
            else
                AnadirUsuario(datagram.Line(4), user, computer, datagram.Line(7), true);
        }
        // While the timer runs, its pass will cover this station too. Otherwise the messages
        // waiting for it go out now that it is online.
        if (!host_.TimerMsgRunning()) {
            const int announcing = LocateUser(user, computer) ? IntOf(users_, "IdRegistro") : -1;
            if (announcing != -1) EnviarMensajesPendientes(announcing);
        }
    } else if (command == "OF") {
        if (!IsOwn(user, computer) && LocateUser(user, computer)) MarcarUsuario(datagram.Line(4), false);
    } else if (command == "OK") {
        if (SameText(datagram.Line(4), user_ + computer_)) ConfirmarEntrega(ParseInteger(datagram.Line(5)).value_or(-1));
    } else if (command == "CN") {
        // A station that renames itself is evidently running, so it is marked online too.
        if (LocateUser(user, computer)) MarcarUsuario(datagram.Line(4), true);
    } else if (command == "MS") {
        if (Active()) ReceiveMessage(datagram);
    }
}

void TEngine::ReceiveMessage(const TDatagram& datagram) {
    const std::string& destination = datagram.Line(4);
    const std::string& user = datagram.Line(5);
    const std::string& computer = datagram.Line(6);
    // The station's own broadcast to everybody can come back to it and is not a received message.
    if (destination == "*" && user == user_ && computer == computer_) return;
    if (!destination.empty() && destination[0] == '#' && !SameText(destination.substr(1), user_ + computer_)) return;
    const auto senderId = ParseInteger(datagram.Line(7));
    const auto recipients = ParseInteger(datagram.Line(10));
    if (!senderId || !recipients || (datagram.Line(8) != "1" && datagram.Line(8) != "0")) return;
    const std::vector<std::string> text(datagram.Lines.begin() + std::min<std::size_t>(10, datagram.Lines.size()),
                                        datagram.Lines.end());
    const int stored = GuardarMensajeRecibido(destination, user, computer, *senderId, datagram.Line(8) == "1",
                                              ParseInteger(datagram.Line(9)).value_or(0), *recipients, text);
    // Nothing was stored, so neither an OK nor a notice follows.
    if (stored < 0) return;
    // Only messages to one station are confirmed; ConfirmarEntrega accepts no other kind.
    if (!destination.empty() && destination[0] == '#') {
        // The message is already stored, so its arrival is shown even when the OK cannot be sent.
        try {
            Broadcast(Acknowledge(user + computer, *senderId));
        } catch (const std::exception&) {
        }
    }
    OnReceived(stored);
}

void TEngine::OnReceived(int messageId) {
    const TSettings settings = host_.Settings();
    if (settings.Sound) host_.PlayArrivalSound(settings.SoundFile);
    Defer([this, messageId] {
        // Read again because the dialog may run later, when the options can have changed.
        const TSettings now = host_.Settings();
        if (now.ShowAtOnce) {
            // The access code is asked for only when the option requires it.
            const bool allowed = !now.PasswordToView ||
                                 host_.AskAccessCode("Message de réseau de " + host_.ProgramTitle());
            if (allowed) {
                host_.ShowReceivedMessage(messageId);
                return;
            }
        }
        // Reached when messages are not shown at once or the code was refused. With the folders
        // window visible nothing is counted.
        if (!host_.FoldersWindowVisible()) host_.CountUnreadMessage();
    });
}

int TEngine::GuardarMensajeRecibido(const std::string& destination, const std::string& user,
                                    const std::string& computer, int senderId, bool urgent, int replyTo,
                                    int recipients, const std::vector<std::string>& text) {
    // This lookup and the next move the same cursor, so each id is taken before the other search
    // begins.
    const int ownId = OwnUserId();
    // An unknown sender is stored as -1, which CanReplyTo later refuses.
    const int sender = LocateUser(user, computer) ? IntOf(users_, "IdRegistro") : -1;
    const std::string body = JoinText(text);
    {
        // A repetition is a received row of the same sender, id and text.
        TOpenTable same(tables_, kMessagesTable,
                        "(IdRegOrigen = " + std::to_string(senderId) + ") and (pOrigen = " + std::to_string(sender) +
                            ") and (Tipo < 2)");
        for (same->First(); !same->Eof(); same->Next())
            if (F(*same, "mMensaje").AsString() == body) return -1;
    }
    const bool collective = !destination.empty() && destination[0] == '*';
    // A bare "*" is for everybody. With entries, "*ANAPC1;" is kept only where user and computer
    // join to exactly "ANAPC1".
    if (collective && destination.size() > 1) {
        const std::vector<std::string> entries = DestinationEntries(destination);
        if (std::find(entries.begin(), entries.end(), user_ + computer_) == entries.end()) return -1;
    }
    int id = -1;
    try {
        TOpenTable messages(tables_, kMessagesTable);
        messages->Append();
        F(*messages, "Tipo").SetAsInteger(collective ? tmColectivoRecibido : tmIndividualRecibido);
        F(*messages, "Fecha").SetAsDateTime(Now());
        // This is the id in the sender's table, not in this one; together with pOrigen it finds
        // repetitions.
        F(*messages, "IdRegOrigen").SetAsInteger(senderId);
        F(*messages, "pOrigen").SetAsInteger(sender);
        F(*messages, "pDestino").SetAsInteger(ownId);
        F(*messages, "Bandeja").SetAsInteger(bnRecibidos);
        F(*messages, "fUrgente").SetAsBoolean(urgent);
        F(*messages, "fLeido").SetAsBoolean(false);
        if (replyTo > 0) F(*messages, "pOrigRespuesta").SetAsInteger(replyTo);
        F(*messages, "NumDestinatarios").SetAsInteger(recipients);
        F(*messages, "mMensaje").SetAsString(body);
        messages->Post();
        id = IntOf(*messages, "IdRegistro");
    } catch (const std::exception&) {
        // A message that could not be stored is not confirmed, so an individual one stays pending
        // at the sender.
        return -1;
    }
    host_.MessagesChanged();
    return id;
}

void TEngine::ConfirmarEntrega(int messageId) {
    {
        TOpenTable messages(tables_, kMessagesTable);
        if (!messages.LocateId(messageId)) return;
        // A second OK, or one that comes after the sender gave up, finds the message out of
        // bnPorEnviar and changes nothing.
        if (IntOf(*messages, "Tipo") != tmIndividualEnviado || IntOf(*messages, "Bandeja") != bnPorEnviar) return;
        messages->Edit();
        F(*messages, "Bandeja").SetAsInteger(bnEnviados);
        F(*messages, "fRecibido").SetAsBoolean(true);
        messages->Post();
    }
    // Told after the block has closed its table, when the change is complete.
    host_.MessagesChanged();
}

}  // namespace vesora::lan
