// The pop-up of a received message.
#include "comms/lan_popup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "comms/lan_memo_text.h"
#include "comms/lan_pictures.h"
#include "controls/odometer.h"
#include "foundation/options/comun.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/variant.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Builds the window of one received message, fills it from the messaging tables when it is shown,
// and leads to a reply, a manual close or a timed close. FormShow restores the layout, copies the
// texts out of tables opened just for that, then starts the two timers: one ticks the countdown,
// the other enables the buttons. All the ways out go through close(), whose OnClose handler stops
// both timers and stores the layout in the shared options record. The host supplies the countdown
// length, and takes the reply and the unread count.
constexpr int kHelpContext = 4602;
constexpr int kButtonsDelay = 1000;
constexpr int kSecond = 1000;
// Marks the options record as written by StoreState; RestoreState ignores the quote height while
// the field holds another value.
constexpr std::uint8_t kSaved = 255;
constexpr int kUrgentImage = 6;

}  // namespace

// Every kind other than tmColectivoRecibido gives "individuel", so an unexpected value still
// yields a word.
const char* MessageKindWord(int kind) { return kind == lan::tmColectivoRecibido ? "collectif" : "individuel"; }

// Only the kind word goes through Format; the sender's name is appended afterwards, so a percent
// sign in it is not read as a format mark. An urgent collective message from Poste 3 gives:
// Message collectif urgent de "Poste 3" (date time).
std::string MessageFromText(int kind, bool urgent, const std::string& sender, TDateTime when) {
    return Format(urgent ? "Message %s urgent de " : "Message %s de ", MessageKindWord(kind)) + "\"" + sender +
           "\" (" + DateTimeToStr(when) + ")";
}

// The host is kept as a reference and must outlive the window. Nothing is read from the tables
// here: the maker is only stored, and FormShow uses it.
TFormMsgRecibido::TFormMsgRecibido(int messageId, lan::TTableMaker tables, TPopupHost& host, QWidget* owner)
    : tFormBase(owner), messageId_(messageId), tables_(std::move(tables)), host_(host) {
    setObjectName(QStringLiteral("FormMsgRecibido"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(400, 350);
    auto* layout = new QVBoxLayout(this);
    PanelTitulo = new QFrame(this);
    PanelTitulo->setObjectName(QStringLiteral("PanelTitulo"));
    auto* title = new QHBoxLayout(PanelTitulo);
    ImgTipo = new QLabel(PanelTitulo);
    ImgTipo->setObjectName(QStringLiteral("ImgTipo"));
    ImgUrgente = new QLabel(PanelTitulo);
    ImgUrgente->setObjectName(QStringLiteral("ImgUrgente"));
    ImgUrgente->setPixmap(lan::MessageCellImages().Image(kUrgentImage));
    ImgUrgente->setToolTip(QStringLiteral("Message urgent"));
    LblInfo = new QLabel(PanelTitulo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    title->addWidget(ImgTipo);
    title->addWidget(ImgUrgente);
    title->addWidget(LblInfo, 1);
    layout->addWidget(PanelTitulo);

    Splitter = new QSplitter(Qt::Vertical, this);
    // A widget created with the splitter as parent joins it in creation order. The quoted message
    // is therefore pane 0 and the received one pane 1, the order in which RestoreState passes its
    // sizes.
    PanelMsgOriginal = new QFrame(Splitter);
    PanelMsgOriginal->setObjectName(QStringLiteral("PanelMsgOriginal"));
    auto* original = new QVBoxLayout(PanelMsgOriginal);
    LblMsgOriginal = new QLabel(QStringLiteral("Message précédent"), PanelMsgOriginal);
    mMsgOriginal = new QPlainTextEdit(PanelMsgOriginal);
    mMsgOriginal->setObjectName(QStringLiteral("mMsgOriginal"));
    mMsgOriginal->setReadOnly(true);
    original->addWidget(LblMsgOriginal);
    original->addWidget(mMsgOriginal);
    PanelDatos = new QFrame(Splitter);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    // RestoreState also reads this minimum, to keep room for the received text under a tall quote.
    PanelDatos->setMinimumHeight(80);
    auto* data = new QVBoxLayout(PanelDatos);
    LblMsgRecibido = new QLabel(QStringLiteral("Message reçu"), PanelDatos);
    mMsgRecibido = new QPlainTextEdit(PanelDatos);
    mMsgRecibido->setObjectName(QStringLiteral("mMsgRecibido"));
    mMsgRecibido->setReadOnly(true);
    data->addWidget(LblMsgRecibido);
    data->addWidget(mMsgRecibido);
    layout->addWidget(Splitter, 1);

    PanelBotones = new QFrame(this);
    PanelBotones->setObjectName(QStringLiteral("PanelBotones"));
    auto* buttons = new QHBoxLayout(PanelBotones);
    BtnAceptar = new QPushButton(QStringLiteral("&Répondre"), PanelBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    // Both buttons start disabled and TimerBotonesTimer enables them.
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton(QStringLiteral("&Fermer"), PanelBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setEnabled(false);
    Odometro = new TOdometer(PanelBotones);
    Odometro->setObjectName(QStringLiteral("Odometro"));
    Odometro->SetDigitCount(2);
    Odometro->AnimationType = TAnimationType::atNone;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    buttons->addWidget(Odometro);
    layout->addWidget(PanelBotones);

    // The timers come from the current clock service and their callbacks capture this; the window
    // owns them, so they go away with it.
    Timer = ui::CurrentClock().CreateTimer();
    Timer->SetInterval(kSecond);
    Timer->OnTimer = [this] { TimerTimer(); };
    TimerBotones = ui::CurrentClock().CreateTimer();
    TimerBotones->SetInterval(kButtonsDelay);
    TimerBotones->OnTimer = [this] { TimerBotonesTimer(); };

    connect(BtnCancelar, &QPushButton::clicked, this, [this] { close(); });
    // The window closes first, so its timers are stopped and its layout is stored before the reply
    // begins. messageId_ and host_ are read after close(), which relies on the object outliving
    // it: OnClose asks for caHide.
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        close();
        host_.Reply(messageId_);
    });
    OnShow = [this] { FormShow(); };
    // Runs for the buttons, the title bar and the countdown alike. Without the stops, a hidden
    // window could still tick down and count its message as unread.
    OnClose = [this](TCloseAction& action) {
        Timer->Stop();
        TimerBotones->Stop();
        StoreState();
        action = caHide;
    };
}

TFormMsgRecibido::~TFormMsgRecibido() = default;

// Starts from the default size, then applies what the options allow. Position and pane heights
// hang on separate options, so either can be restored without the other.
void TFormMsgRecibido::RestoreState() {
    const TOptionRecord& options = Comun::Options();
    resize(400, 350);
    const TFormPlacement& placement = options.ReceivedMessagePlacement;
    // A placement not marked valid is still used when its width and height add up to more than
    // zero.
    if (options.chbPosicionVentanas && (placement.Valid || placement.Width + placement.Height > 0))
        Comun::RestoreFormPlacement(*this, placement, true);
    if (options.chbParamVentanas && options.ReceivedMessageSaved.Get() == kSaved &&
        options.ReceivedMessageQuoteHeight.Get() > 0) {
        const int quote = options.ReceivedMessageQuoteHeight.Get();
        // The total is at least the quote plus the lower pane's minimum. With a quote of 150 and a
        // splitter 200 high, it is max(200, 150 + 80) = 230, split 150 and 80; with a splitter 300
        // high, the split is 150 and 150.
        const int total = std::max(Splitter->height(), quote + PanelDatos->minimumHeight());
        Splitter->setSizes({quote, total - quote});
    }
}

void TFormMsgRecibido::StoreState() {
    TOptionRecord& options = Comun::Options();
    Comun::SaveFormPlacement(*this, options.ReceivedMessagePlacement);
    // isHidden() tells whether the pane itself was hidden for lack of an original, whatever the
    // window's own state. The height stored by an earlier pop-up is then kept. The clamp makes the
    // height fit the 16-bit field.
    if (!PanelMsgOriginal->isHidden())
        options.ReceivedMessageQuoteHeight = static_cast<std::uint16_t>(std::clamp(PanelMsgOriginal->height(), 0, 0xFFFF));
    options.ReceivedMessageSaved = kSaved;
}

void TFormMsgRecibido::FormShow() {
    RestoreState();
    auto messages = tables_("BdMensajes");
    auto users = tables_("BdMsgUsr");
    messages->Open();
    users->Open();
    // From here on the fields are those of the received message, until the second Locate moves the
    // same dataset to the original.
    if (messages->Locate("IdRegistro", Variant(messageId_), {})) {
        const int kind = messages->FieldByName("Tipo")->AsInteger();
        const int sender = messages->FieldByName("pOrigen")->AsInteger();
        // A sender missing from the users table gives an empty name, and the message is still
        // shown.
        const std::string name =
            users->Locate("IdRegistro", Variant(sender), {}) ? users->FieldByName("sNombre")->AsString() : "";
        const bool urgent = messages->FieldByName("fUrgente")->AsBoolean();
        setWindowTitle(ui::Q("Message de \"" + name + "\""));
        ImgTipo->setPixmap(lan::MessageKindImages().Image(kind));
        ImgTipo->setToolTip(ui::Q(MessageKindWord(kind)));
        setWindowIcon(lan::MessageKindImages().Icon(kind));
        ImgUrgente->setVisible(urgent);
        // Urgency is passed as false because the urgent picture already shows it in the title
        // panel.
        LblInfo->setText(ui::Q(" " + MessageFromText(kind, false, name, messages->FieldByName("Fecha")->AsDateTime())));
        mMsgRecibido->setPlainText(lan::MemoDisplayText(messages->FieldByName("mMensaje")->AsString()));
        // Read last, since the Locate on the next line leaves the received message's row. A value
        // of 0 or less means there is no original, and the search is skipped.
        const int answered = messages->FieldByName("pOrigRespuesta")->AsInteger();
        const bool hasOriginal = answered > 0 && messages->Locate("IdRegistro", Variant(answered), {});
        PanelMsgOriginal->setVisible(hasOriginal);
        if (hasOriginal) mMsgOriginal->setPlainText(lan::MemoDisplayText(messages->FieldByName("mMensaje")->AsString()));
    }
    messages->Close();
    users->Close();

    // When the countdown is not running, the counter is hidden and Timer never starts, so the
    // window waits for the user.
    countdown_ = lan::TPopupCountdown(host_.CountdownSeconds());
    Odometro->setVisible(countdown_.Running());
    if (countdown_.Running()) {
        Odometro->SetValue(static_cast<uint32_t>(countdown_.Left()));
        Timer->Start();
    }
    TimerBotones->Start();
}

// Shows the new value before acting on it, so the last tick is displayed too. At the end Timer
// stops before the host is called, so no later tick can count the message twice.
void TFormMsgRecibido::TimerTimer() {
    const bool closing = countdown_.Tick();
    Odometro->SetValue(static_cast<uint32_t>(countdown_.Left()));
    if (!closing) return;
    Timer->Stop();
    if (!host_.FoldersWindowVisible()) host_.CountUnreadMessage();
    close();
}

// Works as a single shot by stopping its own timer. Focus moves to the reply button only once it
// is enabled, as a disabled widget cannot take it.
void TFormMsgRecibido::TimerBotonesTimer() {
    TimerBotones->Stop();
    BtnAceptar->setEnabled(true);
    BtnCancelar->setEnabled(true);
    BtnAceptar->setFocus();
}

}  // namespace vesora
