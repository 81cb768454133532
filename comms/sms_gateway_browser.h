// The embedded web browser of the SMS gateways: TFormNavegador, a browser
// window with its own history, and TFormNavWebsSms, which opens a gateway's
// page in it and pastes the user name, password, number or message into the
// page's focused field.
//
// Only web addresses (http and https) are opened. A paste inserts the text
// through the page's own editing command, the text written as a JSON string
// literal, so that no text ever becomes script and the password never passes
// the clipboard.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QProgressBar;
class QResizeEvent;
class QToolBar;
class QWebEngineView;

namespace vesora {
class TDataSet;
}

namespace vesora::comms {

// Whether an address may be opened: "http://" or "https://" (any case) and
// something after it.
bool IsWebAddress(std::string_view address);
// The script that inserts text at the focus of a page.
std::string InsertTextScript(std::string_view text);

// The browser's history: visited addresses and the current one.
class TBrowserHistory {
public:
    // Before a navigation: a known address becomes current; a new one drops
    // every entry after the current one, then is appended and made current.
    void Visit(const std::string& address);
    bool CanBack() const { return FIndex > 0; }
    bool CanForward() const { return FIndex + 1 < static_cast<int>(FEntries.size()); }
    std::string Previous() const { return CanBack() ? FEntries[FIndex - 1] : ""; }
    std::string Next() const { return CanForward() ? FEntries[FIndex + 1] : ""; }
    int Index() const { return FIndex; }
    const std::vector<std::string>& Entries() const { return FEntries; }

private:
    std::vector<std::string> FEntries;
    int FIndex = -1;
};

class TFormNavegador : public tFormBase {
    Q_OBJECT
public:
    explicit TFormNavegador(QWidget* owner = nullptr);
    ~TFormNavegador() override;

    QToolBar* ToolBar;
    QAction* BackBtn;
    QAction* ForwardBtn;
    QAction* StopBtn;
    QAction* RefreshBtn;
    QComboBox* URLs;
    // Runs while a page loads.
    QProgressBar* Animacion;
    QWebEngineView* Web;
    TBrowserHistory History;
    bool Loading = false;

    // With an address, puts it at the top of the address list; then opens the
    // address list's text. `completed` runs after the page has loaded.
    void Navigate(const std::string& address, std::function<void()> completed);
    // Opens the address list's text (refused with a warning when it is not a
    // web address).
    void NavigateToCombo();
    void ClearCallback() { completed_ = nullptr; }

protected:
    // A free-standing browser in normal state stays centred on its monitor.
    void resizeEvent(QResizeEvent* event) override;

private:
    void Open(const std::string& address);
    void UpdateButtons();
    void ShowLoading(bool loading);

    std::function<void()> completed_;
    bool centring_ = false;
};

class TFormNavWebsSms : public tFormBase {
    Q_OBJECT
public:
    // The gateway table is borrowed; it must be open.
    explicit TFormNavWebsSms(TDataSet& gateways, QWidget* owner = nullptr);
    ~TFormNavWebsSms() override;

    QComboBox* luWebsSms;
    QAction* AccPegarUsuario;
    QAction* AccPegarPassword;
    QAction* AccPegarTelefono;
    QAction* AccPegarMensaje;
    QAction* AccMensajeOk;
    QAction* AccCerrar;
    TFormNavegador* Navegador;

    // Fills the gateway list from the table.
    void LoadGateways();
    // Selects the gateway and opens its page (not shown).
    void SelectGateway(int id);
    // Remembers number and message, selects the gateway, opens its page and
    // shows the window modally.
    void ShowForMessage(int id, const std::string& number, const std::string& message);
    int GatewayId() const;

private:
    void Paste(const std::string& text);
    void MensajeOk();
    std::string Field(const char* name);

    TDataSet& gateways_;
    std::string number_, message_;
};

}  // namespace vesora::comms
