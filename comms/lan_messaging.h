// Messaging in the program: the engine on the UDP socket, the users window,
// the folders window and the pop-ups, over the data module's datasets and the
// option record. The program makes one at start-up and fills the hooks that
// reach the main window and the common-commands form; every entry the main
// window calls is a plain function here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comms/lan_compose_windows.h"
#include "comms/lan_engine.h"
#include "comms/lan_folders_window.h"
#include "comms/lan_popup.h"
#include "comms/lan_udp_transport.h"
#include "comms/lan_users_window.h"
#include "platform/ui/clock.h"

class QMenu;
class QPlainTextEdit;
class QWidget;

namespace vesora {

class TFormModuloDatos;
namespace os {
class TSoundPlayer;
}

// What messaging needs of the main window and the common-commands form.
// An empty slot does nothing (a question left unanswered counts as no).
struct TLanProgramHooks {
    std::function<bool()> StartupComplete;             // the main window's start-up is finished
    std::function<void(bool)> SwitchLanMessaging;      // TFormPrincipal::SwitchLanMessaging
    std::function<void()> UpdateMessageIcons;          // TFormPrincipal::UpdateMessageIcons
    std::function<bool(const std::string&)> AskAccessCode;  // the access code, with that caption
    std::function<void()> ShowMessagesOptions;         // the options dialog on its messages page
    std::function<bool(const std::string&)> ConfirmDelete;  // the delete confirmation (messages variant)
    std::function<void(QPlainTextEdit&)> LoadMessageFromFile;
    std::function<void(QPlainTextEdit&)> SaveMessageToFile;
    std::function<void(const std::exception&, const std::string&)> HandleException;
    // The main window's tray icon is shown (the restore password then guards
    // the messages too).
    std::function<bool()> TrayIconShown;
    // Posts the folders-window-closed message to the main window, which
    // answers it with CloseMessagesWindow.
    std::function<void()> PostMessagesClosed;
    os::TSoundPlayer* Sound = nullptr;
    QWidget* Owner = nullptr;
    // Where datagrams go: every station of the segment.
    std::string BroadcastAddress = lan::kBroadcastAddress;
};

class TLanMessaging final : private lan::THost,
                            private TUsersWindowHost,
                            private TPopupHost,
                            private TFoldersHost {
public:
    TLanMessaging(TFormModuloDatos& data, TLanProgramHooks hooks);
    ~TLanMessaging() override;
    TLanMessaging(const TLanMessaging&) = delete;
    TLanMessaging& operator=(const TLanMessaging&) = delete;

    lan::TEngine& Engine() { return *engine_; }
    TFormMsgUsuarios& UsersWindow() { return *usersWindow_; }

    // The data module's host calls (SignOnNetworkMessages, SignOffNetworkMessages).
    void SignOnNetworkMessages() { engine_->SignOnNetworkMessages(); }
    void SignOffNetworkMessages() { engine_->SignOffNetworkMessages(); }
    // TFormPrincipal::SwitchLanMessaging's messaging half (the icons are the main window's).
    void Switch(bool enable) { engine_->Switch(enable); }
    // TFormPrincipal::ApplyOptions: the port, then the name change.
    void ApplyOptions();
    bool IsUsersWindowVisible() const;
    // The folders window (AccVerMensajes), with the access code when the
    // options want it: the messages' own password option, or the restore
    // password while the program lives in the tray.
    void ShowFolders() override;
    // WM_APP_LAN_MESSAGES_CLOSED: frees the folders window (Mensajes.CloseMessagesWindow).
    void CloseMessagesWindow();
    // The users window's menu, whose items the main window's menus show.
    QMenu& UsersMenu();
    void HideUsersWindow();
    // The new-message commands of the main window.
    void Compose(bool collective, int recipientId) override;

private:
    // lan::THost
    lan::TSettings Settings() override;
    void SetMessagesActive(bool active) override;
    bool StartupComplete() override;
    bool PermanentDatasetsOpen() override;
    void SwitchLanMessaging(bool enable) override;
    void CountUnreadMessage() override;
    bool FoldersWindowVisible() override;
    void ShowWarning(const std::string& text, const std::string& title) override;
    void HandleException(const std::exception& error, const std::string& text) override;
    bool AskAccessCode(const std::string& caption) override;
    std::string ProgramTitle() override;
    void PlayArrivalSound(const std::string& file) override;
    void ShowReceivedMessage(int messageId) override;
    void MessagesChanged() override;
    void UsersChanged() override;
    void StateChanged() override;
    void SetTimerMsg(bool enabled) override;
    bool TimerMsgRunning() override;
    // TUsersWindowHost
    bool MessagesAllowed() override;
    bool MessagesActive() override;
    void ToggleMessagesActive() override;
    void ShowOptions() override;
    bool ConfirmDelete(const std::string& name) override;
    bool StoredFilter() override;
    void StoreFilter(bool filtered) override;
    // TPopupHost
    int CountdownSeconds() override;
    void Reply(int messageId) override;
    // TFoldersHost
    void ClearUnread() override;
    int PurgeDays() override;
    void RunStatement(const std::string& sql) override;
    void Compose(bool collective) override { Compose(collective, -1); }
    std::vector<std::pair<int, std::string>> Users() override;
    int UnreadCount() override;
    void FoldersClosed() override;

    TComposeServices ComposeServices();
    std::unique_ptr<TDataSet> MakeTable(const std::string& name) const;

    TFormModuloDatos& data_;
    TLanProgramHooks hooks_;
    lan::TUdpTransport transport_;
    std::unique_ptr<lan::TEngine> engine_;
    std::unique_ptr<TFormMsgUsuarios> usersWindow_;
    std::unique_ptr<TFormMensajes> foldersWindow_;
    std::unique_ptr<ui::Timer> timerMsg_;
    // The program is closing the folders window itself.
    bool closingFolders_ = false;
};

}  // namespace vesora
