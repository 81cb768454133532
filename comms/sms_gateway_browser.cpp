/*
 * Opens the web page of an SMS gateway inside the program and types stored texts into it. Choosing
 * a gateway looks up its row in the borrowed table and hands the address to the embedded browser,
 * which checks it, records it in its history and starts the load. The end of the load comes back
 * through a callback that enables the action for counting a sent message. The paste actions turn a
 * field of the row, the number or the message into a script and run it in the page.
 */
#include "comms/sms_gateway_browser.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyle>
#include <QScreen>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::comms {
namespace {

using ui::Q;

constexpr int kGatewayHelpContext = 43203;
constexpr const char* kPasteInfo =
    "Utilisez les boutons pour coller les données sur les champs correspondants du formulaire.";

QAction* NewAction(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

// The browser's context menu holds the paste actions of its window.
class TGatewayView : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;
    // The actions belong to the window that fills this list. While it is empty, a right click
    // opens no menu.
    std::vector<QAction*> Extra;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        for (QAction* action : Extra) menu.addAction(action);
        if (!Extra.empty()) menu.exec(event->globalPos());
    }
};

}  // namespace

bool IsWebAddress(std::string_view address) {
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string text = lower(address);
    for (std::string_view scheme : {"http://", "https://"})
        if (text.starts_with(scheme) && text.size() > scheme.size()) return true;
    return false;
}

std::string InsertTextScript(std::string_view text) {
    std::string literal = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            literal += escaped;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a line in older script engines.
            literal += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // The separator takes three bytes: two are skipped here and the loop's own step passes
            // the third.
            i += 2;
        } else {
            literal += static_cast<char>(c);
        }
    }
    literal += '"';
    return "document.execCommand('insertText', false, " + literal + ");";
}

// With entries A, B, C and B current, visiting D drops C and leaves A, B, D. Visiting A only moves
// the index to 0 and keeps B and C ahead, so Back and Forward can go through this same call
// without cutting the list.
void TBrowserHistory::Visit(const std::string& address) {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i] == address) {
            FIndex = static_cast<int>(i);
            return;
        }
    // With no entries FIndex is -1, the test reads 0 < 0, and nothing is cut.
    if (FIndex + 1 < static_cast<int>(FEntries.size())) FEntries.resize(static_cast<std::size_t>(FIndex + 1));
    FEntries.push_back(address);
    FIndex = static_cast<int>(FEntries.size()) - 1;
}

// --- The browser window -----------------------------------------------------------------------------

TFormNavegador::TFormNavegador(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormNavegador"));
    setWindowTitle(QStringLiteral("Navegador"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    BackBtn = NewAction(this, "BackBtn", QStringLiteral("Anterior"));
    BackBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    ForwardBtn = NewAction(this, "ForwardBtn", QStringLiteral("Siguiente"));
    ForwardBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    StopBtn = NewAction(this, "StopBtn", QStringLiteral("Detener"));
    RefreshBtn = NewAction(this, "RefreshBtn", QStringLiteral("Actualizar"));
    for (QAction* action : {BackBtn, ForwardBtn, StopBtn, RefreshBtn}) ToolBar->addAction(action);
    URLs = new QComboBox(ToolBar);
    URLs->setObjectName(QStringLiteral("URLs"));
    URLs->setEditable(true);
    // The list is filled by Navigate alone; with another policy, Return would add the typed text
    // even when Open refuses it.
    URLs->setInsertPolicy(QComboBox::NoInsert);
    URLs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar->addWidget(URLs);
    Animacion = new QProgressBar(this);
    Animacion->setObjectName(QStringLiteral("Animacion"));
    Animacion->setRange(0, 0);
    Animacion->setTextVisible(false);
    Animacion->setFixedWidth(48);
    Animacion->setToolTip(QStringLiteral("Cargando la página"));
    Animacion->setVisible(false);
    BackBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    ForwardBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    StopBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    RefreshBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    auto* top = new QHBoxLayout;
    top->addWidget(ToolBar, 1);
    top->addWidget(Animacion);
    layout->addLayout(top);
    Web = new TGatewayView(this);
    Web->setObjectName(QStringLiteral("Web"));
    layout->addWidget(Web, 1);

    connect(BackBtn, &QAction::triggered, this, [this] {
        if (History.CanBack()) Open(History.Previous());
    });
    connect(ForwardBtn, &QAction::triggered, this, [this] {
        if (History.CanForward()) Open(History.Next());
    });
    connect(StopBtn, &QAction::triggered, this, [this] { Web->stop(); });
    connect(RefreshBtn, &QAction::triggered, this, [this] { NavigateToCombo(); });
    connect(URLs->lineEdit(), &QLineEdit::returnPressed, this, [this] { NavigateToCombo(); });
    connect(URLs, &QComboBox::activated, this, [this] { NavigateToCombo(); });
    connect(Web, &QWebEngineView::loadStarted, this, [this] { ShowLoading(true); });
    // The result flag is not read, so the callback runs whatever the outcome of the load. It stays
    // set for later loads until Navigate replaces it or it is cleared.
    connect(Web, &QWebEngineView::loadFinished, this, [this](bool) {
        ShowLoading(false);
        if (completed_) completed_();
    });
    connect(Web, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        // Links followed inside the page count as navigations too.
        std::string address = url.toString().toStdString();
        // Addresses loaded by Open arrive here too; when the text is the same, Visit finds the
        // entry and adds nothing.
        if (!address.empty() && address != "about:blank") {
            History.Visit(address);
            URLs->setEditText(Q(address));
            UpdateButtons();
        }
    });
    // A free-standing browser forgets a caller's callback when shown; one
    // embedded in a window is shown with that window, after the window has
    // started the load whose end it waits for.
    OnShow = [this] {
        if (isWindow()) completed_ = nullptr;
    };
    UpdateButtons();
}

TFormNavegador::~TFormNavegador() { completed_ = nullptr; }

// The callback is stored before the load starts, so the end of that load finds it. An address
// already listed is removed and put back at the top, which keeps it there once. With an empty
// address the list stays as it is and its current text is opened.
void TFormNavegador::Navigate(const std::string& address, std::function<void()> completed) {
    completed_ = std::move(completed);
    if (!address.empty()) {
        int at = URLs->findText(Q(address));
        if (at >= 0) URLs->removeItem(at);
        URLs->insertItem(0, Q(address));
        URLs->setCurrentIndex(0);
    }
    NavigateToCombo();
}

void TFormNavegador::NavigateToCombo() { Open(URLs->currentText().trimmed().toStdString()); }

// Back, Forward, Refresh, a typed address and Navigate all end here, so one check covers them. It
// comes first: a refused address changes neither the history nor the page.
void TFormNavegador::Open(const std::string& address) {
    if (!IsWebAddress(address)) {
        Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                               "Seules les adresses web (http:// ou https://) peuvent être ouvertes :\r\r" + address, 2);
        return;
    }
    History.Visit(address);
    URLs->setEditText(Q(address));
    UpdateButtons();
    Web->load(QUrl(Q(address)));
}

void TFormNavegador::ShowLoading(bool loading) {
    Loading = loading;
    StopBtn->setEnabled(loading);
    Animacion->setVisible(loading);
}

void TFormNavegador::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    // Placing the form may resize it and lead back here; centring_ stops that recursion. An
    // embedded browser is not a window, so it returns at once.
    if (centring_ || !isWindow() || !isVisible() || windowState() != Qt::WindowNoState) return;
    centring_ = true;
    UtilSistema::PlaceFormOnMonitor(this, 0);
    centring_ = false;
}

void TFormNavegador::UpdateButtons() {
    BackBtn->setEnabled(History.CanBack());
    ForwardBtn->setEnabled(History.CanForward());
    StopBtn->setEnabled(Loading);
}

// --- The gateway browser window ---------------------------------------------------------------------

TFormNavWebsSms::TFormNavWebsSms(TDataSet& gateways, QWidget* owner) : tFormBase(owner), gateways_(gateways) {
    setObjectName(QStringLiteral("FormNavWebsSms"));
    HelpContext = kGatewayHelpContext;
    setWindowTitle(QStringLiteral("Enviar mensaje SMS a través de un servidor de Internet"));
    // For a usable area of 1920 by 1080 this gives 1824 by 1026. A saved size replaces it when the
    // window is shown.
    if (QScreen* screen = this->screen()) {
        QSize size = screen->availableGeometry().size() * 95 / 100;
        resize(size);
    }
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbAcciones"));
    luWebsSms = new QComboBox(bar);
    luWebsSms->setObjectName(QStringLiteral("luWebsSms"));
    luWebsSms->setMaxVisibleItems(20);
    luWebsSms->setToolTip(QStringLiteral("Servidor de mensajes SMS"));
    luWebsSms->setMinimumWidth(180);
    bar->addWidget(luWebsSms);
    AccPegarUsuario = NewAction(this, "AccPegarUsuario", QStringLiteral("&Usuario"));
    AccPegarPassword = NewAction(this, "AccPegarPassword", QStringLiteral("&Password"));
    AccPegarTelefono = NewAction(this, "AccPegarTelefono", QStringLiteral("&Teléfono"));
    AccPegarMensaje = NewAction(this, "AccPegarMensaje", QStringLiteral("&Mensaje"));
    AccMensajeOk = NewAction(this, "AccMensajeOk", QStringLiteral("&Enviado"));
    AccCerrar = NewAction(this, "AccCerrar", QStringLiteral("&Cerrar"));
    AccCerrar->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccPegarUsuario, AccPegarPassword, AccPegarTelefono, AccPegarMensaje, AccMensajeOk, AccCerrar}) {
        bar->addAction(action);
        action->setEnabled(false);
    }
    AccCerrar->setEnabled(true);
    addAction(AccCerrar);
    layout->addWidget(bar);
    auto* info = new QLabel(Q(kPasteInfo), this);
    info->setObjectName(QStringLiteral("LblInfo"));
    layout->addWidget(info);
    Navegador = new TFormNavegador(this);
    // As a plain child widget the browser reports isWindow() as false, so it does not centre
    // itself, and its OnShow keeps the callback of a load started before this window appeared.
    Navegador->setWindowFlags(Qt::Widget);
    Navegador->HelpContext = kGatewayHelpContext;
    layout->addWidget(Navegador, 1);
    // The cast holds because TFormNavegador creates its Web as a TGatewayView.
    static_cast<TGatewayView*>(Navegador->Web)->Extra = {AccPegarUsuario, AccPegarPassword, AccPegarTelefono,
                                                          AccPegarMensaje};

    connect(luWebsSms, &QComboBox::activated, this, [this] { SelectGateway(GatewayId()); });
    connect(AccPegarUsuario, &QAction::triggered, this, [this] { Paste(Field("sUsuario")); });
    connect(AccPegarPassword, &QAction::triggered, this, [this] { Paste(Field("sPassword")); });
    connect(AccPegarTelefono, &QAction::triggered, this, [this] { Paste(number_); });
    connect(AccPegarMensaje, &QAction::triggered, this, [this] { Paste(message_); });
    connect(AccMensajeOk, &QAction::triggered, this, [this] { MensajeOk(); });
    connect(AccCerrar, &QAction::triggered, this, [this] { reject(); });
    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        if (options.chbPosicionVentanas && options.WebSmsBrowserSaved.Get() != 0 &&
            options.WebSmsBrowserPlacement.Width.Get() > 0) {
            resize(options.WebSmsBrowserPlacement.Width.Get(), options.WebSmsBrowserPlacement.Height.Get());
            if (options.WebSmsBrowserPlacement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        }
        Navegador->show();
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        if (!options.chbPosicionVentanas) return;
        // A maximised window leaves the earlier normal size in the options, so the full-screen
        // size is not stored as the normal one.
        if (!isMaximized()) {
            options.WebSmsBrowserPlacement.Width = width();
            options.WebSmsBrowserPlacement.Height = height();
        }
        options.WebSmsBrowserPlacement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
        options.WebSmsBrowserSaved = 255;
    };
    LoadGateways();
}

// The callback captures this window, while the browser, a child widget, lives on until the base
// class deletes its children. Clearing it keeps a late load signal from reaching a half-destroyed
// object.
TFormNavWebsSms::~TFormNavWebsSms() { Navegador->ClearCallback(); }

// Each item carries its row's IdRegistro, by which GatewayId and SelectGateway work. Qt makes the
// first item added to an empty box current, hence the return to -1 at the end.
void TFormNavWebsSms::LoadGateways() {
    luWebsSms->clear();
    if (!gateways_.Active()) return;
    for (gateways_.First(); !gateways_.Eof(); gateways_.Next())
        luWebsSms->addItem(Q(gateways_.FieldByName("sNombre")->AsString()),
                           gateways_.FieldByName("IdRegistro")->AsInteger());
    luWebsSms->setCurrentIndex(-1);
}

int TFormNavWebsSms::GatewayId() const { return luWebsSms->currentIndex() < 0 ? 0 : luWebsSms->currentData().toInt(); }

// Moves the table to the chosen row before reading, because other code moves the same cursor. A
// closed table or a row that is gone gives an empty text.
std::string TFormNavWebsSms::Field(const char* name) {
    if (!gateways_.Active() || !gateways_.Locate("IdRegistro", Variant(GatewayId()), {})) return "";
    return gateways_.FieldByName(name)->AsString();
}

// The index must be set before Field is called, since Field finds its row through GatewayId. An id
// that is not listed gives index -1: the paste actions go off and no page is opened. The password
// action needs a user name as well as a password.
void TFormNavWebsSms::SelectGateway(int id) {
    int at = luWebsSms->findData(id);
    luWebsSms->setCurrentIndex(at);
    bool chosen = at >= 0;
    std::string name = chosen ? luWebsSms->currentText().toStdString() : "";
    luWebsSms->setToolTip(chosen ? Q("Serveur SMS: " + name) : QStringLiteral("Serveur de messages SMS"));
    bool user = chosen && !Q(Field("sUsuario")).trimmed().isEmpty();
    AccPegarUsuario->setEnabled(user);
    AccPegarPassword->setEnabled(user && !Q(Field("sPassword")).trimmed().isEmpty());
    AccPegarTelefono->setEnabled(chosen);
    AccPegarMensaje->setEnabled(chosen);
    AccMensajeOk->setEnabled(false);
    if (chosen) Navegador->Navigate(Field("mWeb"), [this] { AccMensajeOk->setEnabled(true); });
}

void TFormNavWebsSms::ShowForMessage(int id, const std::string& number, const std::string& message) {
    number_ = number;
    message_ = message;
    // A gateway already selected is not loaded again, so a page fetched while the window was
    // hidden is kept. Number and message are stored in either case, because the paste actions read
    // them when triggered.
    if (id != GatewayId() || luWebsSms->currentIndex() < 0) SelectGateway(id);
    ui::CurrentDialogs().ExecModal(*this);
}

// The script inserts at the page's own focus, so the user first clicks into the target field. The
// view takes back the keyboard focus, which the tool bar or menu may have held.
void TFormNavWebsSms::Paste(const std::string& text) {
    Navegador->Web->setFocus();
    Navegador->Web->page()->runJavaScript(Q(InsertTextScript(text)));
}

void TFormNavWebsSms::MensajeOk() {
    std::string name = luWebsSms->currentText().toStdString();
    if (!Avisos::AskQuestion(Versiones::GetProgramTitle(),
                             "Désirez-vous augmenter le nombre de messages envoyés correctement par le serveur \"" + name +
                                 "\"?",
                             true, 3, 0))
        return;
    // The row is located again because the cursor may stand elsewhere; if it is gone, nothing is
    // counted. Otherwise a count of 4 becomes 5.
    if (!gateways_.Locate("IdRegistro", Variant(GatewayId()), {})) return;
    gateways_.Edit();
    TField* count = gateways_.FieldByName("NumMensajes");
    count->SetAsInteger(count->AsInteger() + 1);
    gateways_.Post();
    // Stays off until another load ends, so that one sending is not counted twice.
    AccMensajeOk->setEnabled(false);
}

}  // namespace vesora::comms
