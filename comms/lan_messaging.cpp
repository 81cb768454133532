// Messaging in the program.
#include "comms/lan_messaging.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>

#include "data/data_module.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "foundation/folders.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/shell.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr int kTimerMsgInterval = 15000;
constexpr int kWarning = 2;

TDataSet* Browsing(TFormModuloDatos& data, const char* name) {
    TDataSet* dataSet = data.DataSet(name);
    return dataSet != nullptr && dataSet->Active() && dataSet->State() == dsBrowse ? dataSet : nullptr;
}

}  // namespace

TLanMessaging::TLanMessaging(TFormModuloDatos& data, TLanProgramHooks hooks)
    : data_(data),
      hooks_(std::move(hooks)),
      transport_(hooks_.BroadcastAddress),
      timerMsg_(ui::CurrentClock().CreateTimer()) {
    engine_ = std::make_unique<lan::TEngine>(
        static_cast<lan::THost&>(*this), transport_, data_.Dataset("TblMsgUsr"), [this](const std::string& name) { return MakeTable(name); },
        UtilSistema::QueryUserName(), UtilSistema::QueryComputerName());
    timerMsg_->SetInterval(kTimerMsgInterval);
    timerMsg_->OnTimer = [this] { engine_->TimerMsgTimer(); };
    usersWindow_ = std::make_unique<TFormMsgUsuarios>(data_.Dataset("TblMsgUsrDlg"), *engine_,
                                                      static_cast<TUsersWindowHost&>(*this), hooks_.Owner);
    usersWindow_->FinishCreation();
    usersWindow_->SetShownName(Comun::Options().edUsrRed.Get());
}

TLanMessaging::~TLanMessaging() {
    foldersWindow_.reset();
    usersWindow_.reset();
    engine_.reset();
}

std::unique_ptr<TDataSet> TLanMessaging::MakeTable(const std::string& name) const {
    auto table = std::make_unique<TVdbTable>(nullptr);
    table->SetSessionName(data_.DbVesoraLocal->SessionName());
    table->SetDatabaseName(data_.DbVesoraLocal->DatabaseName());
    table->SetTableName(name);
    return table;
}

TComposeServices TLanMessaging::ComposeServices() {
    TComposeServices services;
    services.Tables = [this](const std::string& name) { return MakeTable(name); };
    services.OwnUser = engine_->User();
    services.OwnComputer = engine_->Computer();
    const TDataSet& users = data_.Dataset("TblMsgUsrDlg");
    services.UsersFiltered = users.Active() ? users.Filtered() : bool(Comun::Options().NetworkUsersFiltered);
    services.LoadFromFile = hooks_.LoadMessageFromFile;
    services.SaveToFile = hooks_.SaveMessageToFile;
    return services;
}

void TLanMessaging::ApplyOptions() {
    usersWindow_->SetShownName(engine_->AnunciarCambioNombre(usersWindow_->ShownName()));
}

bool TLanMessaging::IsUsersWindowVisible() const { return usersWindow_ && usersWindow_->isVisible(); }

void TLanMessaging::ShowFolders() {
    const TOptionRecord& options = Comun::Options();
    const bool inTray = hooks_.TrayIconShown && hooks_.TrayIconShown();
    if ((options.chbPasswordVerMsgRed || (inTray && options.chbPasswordRestaurar)) &&
        !AskAccessCode("Accès aux messages du réseau"))
        return;
    if (!foldersWindow_) {
        foldersWindow_ = std::make_unique<TFormMensajes>(
            data_.Dataset("TblMsgMsg"), [this](const std::string& name) { return MakeTable(name); },
            static_cast<TFoldersHost&>(*this), hooks_.Owner);
        foldersWindow_->FinishCreation();
    }
    foldersWindow_->show();
    foldersWindow_->raise();
}

void TLanMessaging::CloseMessagesWindow() {
    if (!foldersWindow_) return;
    closingFolders_ = true;
    if (foldersWindow_->isVisible()) foldersWindow_->close();
    closingFolders_ = false;
    foldersWindow_.reset();
}

QMenu& TLanMessaging::UsersMenu() {
    usersWindow_->MenuMensajesPopup();
    return *usersWindow_->MenuMensajes;
}

void TLanMessaging::HideUsersWindow() {
    if (usersWindow_->isVisible()) usersWindow_->close();
}

void TLanMessaging::Compose(bool collective, int recipientId) {
    TDataSet& messages = data_.Dataset("TblMsgMsg");
    const bool opened = !messages.Active();
    if (opened) messages.Open();
    NuevoMensajeRed(*engine_, ComposeServices(), collective, recipientId);
    if (opened) messages.Close();
}

// --- lan::THost --------------------------------------------------------------------------------------------

lan::TSettings TLanMessaging::Settings() {
    const TOptionRecord& o = Comun::Options();
    lan::TSettings settings;
    settings.Allowed = o.chbMensajesRed;
    settings.Active = o.chbMsgActivos;
    settings.DisplayName = o.edUsrRed.Get();
    settings.Port = o.edPuertoUDP;
    settings.ShowAtOnce = o.chbPresentarMsg;
    settings.Sound = o.chbSonidoMsgRed;
    settings.SoundFile = o.edSonidoMsgRed.Get();
    settings.WarnPending = o.chbAvisarMsgNoEnviado;
    settings.PasswordToView = o.chbPasswordVerMsgRed;
    settings.MaxSends = o.NetworkSendAttempts;
    return settings;
}

void TLanMessaging::SetMessagesActive(bool active) { Comun::Options().chbMsgActivos = active; }
bool TLanMessaging::StartupComplete() { return hooks_.StartupComplete && hooks_.StartupComplete(); }
bool TLanMessaging::PermanentDatasetsOpen() { return data_.ArePermanentDatasetsOpen(); }

void TLanMessaging::SwitchLanMessaging(bool enable) {
    if (hooks_.SwitchLanMessaging)
        hooks_.SwitchLanMessaging(enable);
    else
        engine_->Switch(enable);
}

void TLanMessaging::CountUnreadMessage() {
    Comun::Options().UnreadNetworkMessages = Comun::Options().UnreadNetworkMessages + 1;
    if (hooks_.UpdateMessageIcons) hooks_.UpdateMessageIcons();
}

bool TLanMessaging::FoldersWindowVisible() { return foldersWindow_ && foldersWindow_->isVisible(); }

void TLanMessaging::ShowWarning(const std::string& text, const std::string& title) {
    ui::CurrentDialogs().ShowMessageBox(title, text, kWarning);
}

void TLanMessaging::HandleException(const std::exception& error, const std::string& text) {
    if (hooks_.HandleException) hooks_.HandleException(error, text);
}

bool TLanMessaging::AskAccessCode(const std::string& caption) {
    return hooks_.AskAccessCode && hooks_.AskAccessCode(caption);
}

std::string TLanMessaging::ProgramTitle() { return Versiones::GetProgramTitle(); }

void TLanMessaging::PlayArrivalSound(const std::string& file) {
    std::error_code error;
    if (hooks_.Sound != nullptr && !file.empty() && std::filesystem::exists(file, error))
        hooks_.Sound->PlaySoundFile(file, true);
    else
        QApplication::beep();
}

void TLanMessaging::ShowReceivedMessage(int messageId) {
    auto* popup = new TFormMsgRecibido(messageId, [this](const std::string& name) { return MakeTable(name); },
                                       static_cast<TPopupHost&>(*this), hooks_.Owner);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->FinishCreation();
    popup->show();
}

void TLanMessaging::MessagesChanged() {
    if (TDataSet* messages = Browsing(data_, "TblMsgMsg")) messages->Refresh();
    if (foldersWindow_) foldersWindow_->MostrarDetalleMensaje();
}

void TLanMessaging::UsersChanged() {
    if (TDataSet* users = Browsing(data_, "TblMsgUsrDlg")) users->Refresh();
    usersWindow_->MostrarNumUsuarios();
}

void TLanMessaging::StateChanged() { usersWindow_->ActualizarEstadoMensajes(); }

void TLanMessaging::SetTimerMsg(bool enabled) {
    if (enabled)
        timerMsg_->Start();
    else
        timerMsg_->Stop();
}

bool TLanMessaging::TimerMsgRunning() { return timerMsg_->IsActive(); }

// --- TUsersWindowHost ---------------------------------------------------------------------------------------

bool TLanMessaging::MessagesAllowed() { return Comun::Options().chbMensajesRed; }
bool TLanMessaging::MessagesActive() { return Comun::Options().chbMsgActivos; }

void TLanMessaging::ToggleMessagesActive() {
    Comun::Options().chbMsgActivos = !Comun::Options().chbMsgActivos;
    SwitchLanMessaging(true);
}

void TLanMessaging::ShowOptions() {
    if (hooks_.ShowMessagesOptions) hooks_.ShowMessagesOptions();
}

bool TLanMessaging::ConfirmDelete(const std::string& name) { return hooks_.ConfirmDelete && hooks_.ConfirmDelete(name); }
bool TLanMessaging::StoredFilter() { return Comun::Options().NetworkUsersFiltered; }
void TLanMessaging::StoreFilter(bool filtered) { Comun::Options().NetworkUsersFiltered = filtered; }

// --- TPopupHost and TFoldersHost ------------------------------------------------------------------------------

int TLanMessaging::CountdownSeconds() { return Comun::Options().edTimeoutMsgRed; }

void TLanMessaging::Reply(int messageId) {
    ResponderMensajeRed(*engine_, ComposeServices(), messageId, Comun::Options().chbAvisarMsgNoEnviado);
}

void TLanMessaging::ClearUnread() {
    Comun::Options().UnreadNetworkMessages = 0;
    if (hooks_.UpdateMessageIcons) hooks_.UpdateMessageIcons();
}

int TLanMessaging::PurgeDays() {
    return Comun::Options().chbBorrarMensajes ? int(Comun::Options().seDiasBorrarMensajes) : 0;
}

void TLanMessaging::RunStatement(const std::string& sql) {
    TVdbQuery query(nullptr);
    query.SetSessionName(data_.DbVesoraLocal->SessionName());
    query.SetDatabaseName(data_.DbVesoraLocal->DatabaseName());
    query.SetSQL(sql);
    query.ExecSQL();
}

std::vector<std::pair<int, std::string>> TLanMessaging::Users() {
    std::vector<std::pair<int, std::string>> users;
    auto table = MakeTable("BdMsgUsr");
    table->Open();
    for (table->First(); !table->Eof(); table->Next())
        users.emplace_back(table->FieldByName("IdRegistro")->AsInteger(), table->FieldByName("sNombre")->AsString());
    table->Close();
    return users;
}

int TLanMessaging::UnreadCount() { return Comun::Options().UnreadNetworkMessages; }

void TLanMessaging::FoldersClosed() {
    if (!closingFolders_ && hooks_.PostMessagesClosed) hooks_.PostMessagesClosed();
}

}  // namespace vesora
