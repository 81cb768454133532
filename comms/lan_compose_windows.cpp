// The message editor and the reply window.
#include "comms/lan_compose_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "comms/lan_datagram.h"
#include "comms/lan_memo_text.h"
#include "comms/lan_tables.h"
#include "comms/lan_pictures.h"
#include "comms/lan_popup.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/variant.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Lets the user write a new network message or answer a received one, stores it as a pending row
// in BdMensajes and hands its id to the engine. The two functions at the end are the way in: each
// builds a form, calls FinishCreation, runs it modally and sends only when the form reports
// acceptance. A form's accept handler checks the text and writes the row before the dialog closes,
// so sending starts from a stored message. Both forms share the footer, the file buttons and the
// helpers below, and reach the tables and callbacks through their own copy of TComposeServices.
constexpr int kHelpContext = 4602;
constexpr int kWarning = 2;
// Item data role under which column 0 of both grids keeps a user's IdRegistro. The recipient combo
// box stores its ids under Qt's default role, which is also Qt::UserRole, so findData and
// currentData work with the same ids.
constexpr int kIdRole = Qt::UserRole;

// The own row's id in BdMsgUsr, -1 when there is none.
int OwnUserId(const TComposeServices& services) {
    lan::TOpenTable users(services.Tables, "BdMsgUsr");
    // User and computer are joined and compared as one text, and the scan stops at the first row
    // that matches.
    for (users->First(); !users->Eof(); users->Next())
        if (SameText(users->FieldByName("sUsuario")->AsString() + users->FieldByName("sPc")->AsString(),
                     services.OwnUser + services.OwnComputer))
            return users->FieldByName("IdRegistro")->AsInteger();
    return -1;
}

// The text's check before it is stored; false (with the box shown) when refused.
bool TextCanGo(QPlainTextEdit& memo) {
    // The refusal, when there is one, is itself the text shown to the user. The focus then goes
    // back to the memo so that the text can be corrected, and the caller must leave the window
    // open.
    const auto refusal = lan::MessageTextRefusal(memo.toPlainText().toStdString());
    if (!refusal) return true;
    ui::CurrentDialogs().ShowMessageBox("", *refusal, kWarning);
    memo.setFocus();
    return false;
}

// Appends a pending message; its id.
int StorePending(const TComposeServices& services, const std::function<void(TDataSet&)>& fill) {
    lan::TOpenTable messages(services.Tables, "BdMensajes");
    messages->Append();
    // The caller's fields go in between Append and Post. Tray and date are written after them, so
    // a fill function cannot change either.
    fill(*messages);
    messages->FieldByName("Bandeja")->SetAsInteger(lan::bnPorEnviar);
    messages->FieldByName("Fecha")->SetAsDateTime(Now());
    messages->Post();
    // Read after Post, while the new row is still the current one. Neither this function nor the
    // fill functions set IdRegistro, so the value comes from the dataset.
    return messages->FieldByName("IdRegistro")->AsInteger();
}

// The column order here is a contract with ShowUsers, which builds its cells in the same order.
// With multiple set, several rows can be selected, as the collective page needs; otherwise one at
// most.
QTreeWidget* UsersGrid(QWidget* owner, const char* name, bool multiple) {
    auto* grid = new QTreeWidget(owner);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setRootIsDecorated(false);
    grid->setHeaderLabels({QStringLiteral("En ligne"), QStringLiteral("Nom"), QStringLiteral("Utilisateur"),
                           QStringLiteral("Ordinateur"), QStringLiteral("Dernière connexion"),
                           QStringLiteral("Adresse")});
    grid->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid->setIconSize(QSize(lan::UserImages().Width(), lan::UserImages().Height()));
    // Column 4, the last connection, is not in the list and keeps Qt's default width.
    for (const auto& [column, width] : {std::pair{0, 42}, {1, 142}, {2, 80}, {3, 80}, {5, 115}})
        grid->setColumnWidth(column, width);
    return grid;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(ui::Q(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The row under the text of both windows: its length, the urgent box, the
// file buttons, accept and cancel.
void AddTextFooter(QWidget* owner, QVBoxLayout& layout, QLabel*& count, QCheckBox*& urgent, QPushButton*& load,
                   QPushButton*& save, QPushButton*& accept, QPushButton*& cancel) {
    // The pointer parameters are references to the form's own members, which get their widgets
    // here. Anything that dereferences them, such as ConnectFileButtons, must therefore come after
    // this call.
    auto* bottom = new QHBoxLayout;
    count = new QLabel(QStringLiteral("0"), owner);
    count->setObjectName(QStringLiteral("PanelNumCar"));
    urgent = new QCheckBox(QStringLiteral("Message &urgent"), owner);
    urgent->setObjectName(QStringLiteral("chbUrgente"));
    load = Button(owner, "BtnLeer", "&Lire");
    save = Button(owner, "BtnGrabar", "&Enregistrer");
    accept = Button(owner, "BtnAceptar", "&Valider");
    accept->setDefault(true);
    cancel = Button(owner, "BtnCancelar", "&Annuler");
    for (QWidget* w : std::initializer_list<QWidget*>{count, urgent, load, save}) bottom->addWidget(w);
    bottom->addStretch();
    bottom->addWidget(accept);
    bottom->addWidget(cancel);
    layout.addLayout(bottom);
}

// The file buttons load the text from a file and save it to one.
void ConnectFileButtons(QWidget* owner, QPushButton& load, QPushButton& save, QPlainTextEdit& memo,
                        const TComposeServices& services) {
    // The callback is copied into the connection, so it does not depend on the services object
    // passed in. The memo is held by reference and must live as long as the owner; both forms pass
    // a child of theirs. With an empty callback the button does nothing.
    QObject::connect(&load, &QPushButton::clicked, owner, [&memo, call = services.LoadFromFile] {
        if (call) call(memo);
    });
    QObject::connect(&save, &QPushButton::clicked, owner, [&memo, call = services.SaveToFile] {
        if (call) call(memo);
    });
}

}  // namespace

// --- TFormEditarMensaje ---------------------------------------------------------------------------------

TFormEditarMensaje::TFormEditarMensaje(TComposeServices services, QWidget* owner)
    : tFormBase(owner), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormEditarMensaje"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    auto* tsMsg = new QWidget(PageControl);
    auto* individual = new QVBoxLayout(tsMsg);
    luContacto = new QComboBox(tsMsg);
    luContacto->setObjectName(QStringLiteral("luContacto"));
    luContacto->setMaxVisibleItems(20);
    DBGrid = UsersGrid(tsMsg, "DBGrid", false);
    individual->addWidget(new QLabel(QStringLiteral("Destinataire :"), tsMsg));
    individual->addWidget(luContacto);
    individual->addWidget(DBGrid, 1);
    auto* tsBroad = new QWidget(PageControl);
    auto* collective = new QVBoxLayout(tsBroad);
    cbBroadcast = new QComboBox(tsBroad);
    cbBroadcast->setObjectName(QStringLiteral("cbBroadcast"));
    // Choice casts the index of this list to TRecipientChoice and NuevoMensaje sets the index from
    // that type, so the entries must stay in the order of its values.
    cbBroadcast->addItems({QStringLiteral("Tous"), QStringLiteral("Connectés"), QStringLiteral("Sélectionnés")});
    DBGridBroad = UsersGrid(tsBroad, "DBGridBroad", true);
    auto* choose = new QHBoxLayout;
    BtnTodos = Button(tsBroad, "BtnTodos", "&Tous");
    BtnNinguno = Button(tsBroad, "BtnNinguno", "&Aucun");
    PanelNumUsrSelec = new QLabel(QStringLiteral("0"), tsBroad);
    PanelNumUsrSelec->setObjectName(QStringLiteral("PanelNumUsrSelec"));
    choose->addWidget(cbBroadcast, 1);
    choose->addWidget(BtnTodos);
    choose->addWidget(BtnNinguno);
    choose->addWidget(PanelNumUsrSelec);
    collective->addLayout(choose);
    collective->addWidget(DBGridBroad, 1);
    // NuevoMensaje selects the page by number: 0 is the individual page and 1 the collective one,
    // so the order of these two calls matters.
    PageControl->addWidget(tsMsg);
    PageControl->addWidget(tsBroad);
    layout->addWidget(PageControl, 1);

    auto* bar = new QHBoxLayout;
    PanelNumReg = new QLabel(QStringLiteral("0"), this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    BtnFiltroOnline = new QToolButton(this);
    BtnFiltroOnline->setObjectName(QStringLiteral("BtnFiltroOnline"));
    BtnFiltroOnline->setText(QStringLiteral("Filtre des utilisateurs connectés"));
    BtnFiltroOnline->setCheckable(true);
    bar->addWidget(PanelNumReg);
    bar->addWidget(BtnFiltroOnline);
    bar->addStretch();
    layout->addLayout(bar);
    mMensaje = new QPlainTextEdit(this);
    mMensaje->setObjectName(QStringLiteral("mMensaje"));
    layout->addWidget(mMensaje, 1);
    AddTextFooter(this, *layout, PanelNumCar, chbUrgente, BtnLeer, BtnGrabar, BtnAceptar, BtnCancelar);
    ConnectFileButtons(this, *BtnLeer, *BtnGrabar, *mMensaje, services_);

    connect(mMensaje, &QPlainTextEdit::textChanged, this, [this] { ActualizarBotonesMensaje(); });
    connect(luContacto, &QComboBox::currentIndexChanged, this, [this] { ActualizarBotonesMensaje(); });
    // The combo box holds the recipient that gets stored; a click in the grid only moves the combo
    // box to the same id, and its index change then refreshes the buttons. Choosing in the combo
    // box does not move the grid's selection.
    connect(DBGrid, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        luContacto->setCurrentIndex(luContacto->findData(item->data(0, kIdRole)));
    });
    connect(DBGridBroad, &QTreeWidget::itemSelectionChanged, this, [this] { ActualizarBotonesMensaje(); });
    // The activated signal comes only from the user's choice, not from setCurrentIndex, which is
    // why NuevoMensaje calls cbBroadcastChange itself.
    connect(cbBroadcast, &QComboBox::activated, this, [this] { cbBroadcastChange(); });
    connect(BtnTodos, &QPushButton::clicked, this, [this] {
        std::vector<lan::TListedUser> listed;
        // Only users the current filter shows are offered for selection, as the others have no row
        // in the grid.
        for (const auto& user : users_)
            if (!onlineOnly_ || user.Online) listed.push_back(user);
        SelectRows(lan::RecipientsToSelect(listed, lan::TRecipientChoice::Todos, services_.OwnUser,
                                           services_.OwnComputer));
    });
    connect(BtnNinguno, &QPushButton::clicked, this, [this] { SelectRows({}); });
    connect(BtnFiltroOnline, &QToolButton::clicked, this, [this] {
        // The member, not the button, holds the filter state. ShowUsers copies it back to the
        // button, and setChecked does not emit clicked, so this handler is not entered again.
        onlineOnly_ = !onlineOnly_;
        ShowUsers();
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
}

// Takes a snapshot of BdMsgUsr into three parallel vectors: index i in users_, names_ and seen_ is
// the same person, so they must be filled and cleared together. NuevoMensaje loads it once before
// showing the window; later filtering works on the snapshot and does not see changes made to the
// table meanwhile.
void TFormEditarMensaje::LoadUsers() {
    users_.clear();
    names_.clear();
    seen_.clear();
    auto table = services_.Tables("BdMsgUsr");
    table->Open();
    for (table->First(); !table->Eof(); table->Next()) {
        users_.push_back({table->FieldByName("IdRegistro")->AsInteger(), table->FieldByName("sUsuario")->AsString(),
                          table->FieldByName("sPc")->AsString(), table->FieldByName("fOnline")->AsBoolean()});
        names_.push_back(table->FieldByName("sNombre")->AsString());
        seen_.emplace_back(table->FieldByName("UltimaConexion")->DisplayText(), table->FieldByName("sHost")->AsString());
    }
    table->Close();
}

// Rebuilds both grids and the combo box from the snapshot, leaving out offline users while the
// filter is on. The combo box's choice is carried over by id, but the grid rows are new items, so
// a selection in DBGridBroad is lost and a caller that wants one must select after this call.
void TFormEditarMensaje::ShowUsers() {
    const QVariant chosen = luContacto->currentData();
    // Without the block, clearing and refilling would run ActualizarBotonesMensaje on half-built
    // lists. One refresh at the end replaces those calls.
    luContacto->blockSignals(true);
    luContacto->clear();
    DBGrid->clear();
    DBGridBroad->clear();
    int listed = 0;
    for (std::size_t i = 0; i < users_.size(); ++i) {
        const auto& user = users_[i];
        if (onlineOnly_ && !user.Online) continue;
        ++listed;
        // The first cell stays empty because column 0 carries the online heading and the user's
        // id, not text.
        const QStringList cells{QString(),           ui::Q(names_[i]),      ui::Q(user.User),
                                ui::Q(user.Computer), ui::Q(seen_[i].first), ui::Q(seen_[i].second)};
        const bool own = user.User == services_.OwnUser && user.Computer == services_.OwnComputer;
        for (QTreeWidget* grid : {DBGrid, DBGridBroad}) {
            auto* item = new QTreeWidgetItem(grid, cells);
            item->setData(0, kIdRole, user.Id);
            lan::ShowUserPicture(*item, own, user.Online, Comun::Options().chbGridsBold);
        }
        luContacto->addItem(ui::Q(names_[i] + " (" + user.User + ", " + user.Computer + ")"), user.Id);
    }
    // Qt makes the first entry added to an empty combo box current, so the index is always set
    // explicitly. If nobody was chosen, or the filter now hides that user and findData gives -1,
    // no recipient is left selected.
    luContacto->setCurrentIndex(chosen.isValid() ? luContacto->findData(chosen) : -1);
    luContacto->blockSignals(false);
    // cbBroadcastChange changes the filter without a click on the button, so its checked state has
    // to be brought into line here.
    BtnFiltroOnline->setChecked(onlineOnly_);
    PanelNumReg->setText(QString::number(listed));
    ActualizarBotonesMensaje();
}

// Replaces the selection of the collective grid with the rows whose id is in the list; ids without
// a row are ignored and an empty list clears it. Signals are held back so that the counter and
// buttons are refreshed once at the end, not for each row.
void TFormEditarMensaje::SelectRows(const std::vector<int>& ids) {
    DBGridBroad->blockSignals(true);
    DBGridBroad->clearSelection();
    for (int i = 0; i < DBGridBroad->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = DBGridBroad->topLevelItem(i);
        if (std::find(ids.begin(), ids.end(), item->data(0, kIdRole).toInt()) != ids.end()) item->setSelected(true);
    }
    DBGridBroad->blockSignals(false);
    ActualizarBotonesMensaje();
}

void TFormEditarMensaje::cbBroadcastChange() {
    const auto choice = Choice();
    const bool free = choice == lan::TRecipientChoice::Seleccionados;
    // "Tous" lists everyone, "Connectés" only online users, and "Sélectionnés" starts from the
    // configured filter. The list must be rebuilt before the selection below, because ShowUsers
    // discards the old rows.
    onlineOnly_ = free ? services_.UsersFiltered : choice == lan::TRecipientChoice::Conectados;
    ShowUsers();
    if (free) {
        SelectRows({});
    } else {
        std::vector<lan::TListedUser> listed;
        for (const auto& user : users_)
            if (!onlineOnly_ || user.Online) listed.push_back(user);
        SelectRows(lan::RecipientsToSelect(listed, choice, services_.OwnUser, services_.OwnComputer));
        mMensaje->setFocus();
    }
    // For the two fixed choices the grid and its buttons are disabled, so the selection just made
    // cannot be altered by hand there; SelectedIds still reads it.
    for (QWidget* w : std::initializer_list<QWidget*>{DBGridBroad, BtnTodos, BtnNinguno}) w->setEnabled(free);
}

lan::TRecipientChoice TFormEditarMensaje::Choice() const {
    // An index of -1, with no entry current, is raised to 0 so that the cast gets the first
    // entry's value instead of a negative one.
    return static_cast<lan::TRecipientChoice>(std::max(0, cbBroadcast->currentIndex()));
}

// Reads the live grid from top to bottom. It still works after the dialog has closed, as long as
// the form object exists, and NuevoMensajeRed relies on that.
std::vector<int> TFormEditarMensaje::SelectedIds() const {
    std::vector<int> ids;
    for (int i = 0; i < DBGridBroad->topLevelItemCount(); ++i)
        if (DBGridBroad->topLevelItem(i)->isSelected()) ids.push_back(DBGridBroad->topLevelItem(i)->data(0, kIdRole).toInt());
    return ids;
}

// The one place that decides whether the message can be accepted. Every change of text, recipient
// or selection leads here, and collective_ tells CanAcceptMessage which kind of recipient counts.
// The length shown is that of WireLength, not the number of characters in the memo.
void TFormEditarMensaje::ActualizarBotonesMensaje() {
    const std::string text = mMensaje->toPlainText().toStdString();
    const int selected = static_cast<int>(SelectedIds().size());
    PanelNumUsrSelec->setText(QString::number(selected));
    BtnAceptar->setEnabled(lan::CanAcceptMessage(collective_, cbBroadcast->currentIndex() >= 0, selected,
                                                 luContacto->currentIndex() >= 0, text));
    PanelNumCar->setText(QString::number(lan::WireLength(text)));
    BtnGrabar->setEnabled(!text.empty());
}

bool TFormEditarMensaje::NuevoMensaje(bool collective, int recipientId) {
    // Both flags are set before the lists are built, because ShowUsers ends in
    // ActualizarBotonesMensaje, which reads collective_.
    collective_ = collective;
    accepted_ = false;
    PageControl->setCurrentIndex(collective ? 1 : 0);
    setWindowTitle(collective ? QStringLiteral("Envoyer un message collectif (plusieurs destinataires)")
                              : QStringLiteral("Envoyer un message individuel (un destinataire)"));
    LoadUsers();
    onlineOnly_ = services_.UsersFiltered;
    ShowUsers();
    if (collective) {
        cbBroadcast->setCurrentIndex(static_cast<int>(lan::TRecipientChoice::Seleccionados));
        cbBroadcastChange();
        cbBroadcast->setFocus();
    } else {
        // A recipientId of -1 means nobody is preselected. An id that is unknown, or hidden
        // because the filter is on and that user is offline, also ends at index -1, and the focus
        // then goes to the combo box instead of the text.
        luContacto->setCurrentIndex(recipientId == -1 ? -1 : luContacto->findData(recipientId));
        if (luContacto->currentIndex() >= 0)
            mMensaje->setFocus();
        else
            luContacto->setFocus();
    }
    ActualizarBotonesMensaje();
    ui::CurrentDialogs().ExecModal(*this);
    return accepted_;
}

void TFormEditarMensaje::BtnAceptarClick() {
    // The button's state already sums up the recipient and text conditions, so they are not tested
    // again here. TextCanGo comes second and shows its box only for a message that could otherwise
    // be accepted.
    if (!BtnAceptar->isEnabled() || !TextCanGo(*mMensaje)) return;
    const int own = OwnUserId(services_);
    // Without a current entry this is 0, but the value is used only for an individual message,
    // where acceptance depends on a chosen recipient.
    const int recipient = luContacto->currentData().toInt();
    const int recipients = static_cast<int>(SelectedIds().size());
    messageId_ = StorePending(services_, [&](TDataSet& row) {
        row.FieldByName("pOrigen")->SetAsInteger(own);
        row.FieldByName("Tipo")->SetAsInteger(collective_ ? lan::tmColectivoEnviado : lan::tmIndividualEnviado);
        // A collective row names no single recipient: with three users selected it gets pDestino
        // -1 and NumDestinatarios 3, while an individual message to user 7 gets 7 and 1. The
        // selected ids are not stored here; NuevoMensajeRed passes them to the engine.
        row.FieldByName("pDestino")->SetAsInteger(collective_ ? -1 : recipient);
        row.FieldByName("NumDestinatarios")->SetAsInteger(collective_ ? recipients : 1);
        row.FieldByName("fUrgente")->SetAsBoolean(chbUrgente->isChecked());
        row.FieldByName("mMensaje")->SetAsString(lan::MemoStoredText(*mMensaje));
    });
    // Must be set before the dialog closes: FormCloseQuery asks nothing once it is true, and
    // NuevoMensaje returns it.
    accepted_ = true;
    accept();
}

// Asks for confirmation only when text would be lost; a chosen recipient or selection alone does
// not count. canClose is only ever turned to false, so the caller must pass it in as true.
void TFormEditarMensaje::FormCloseQuery(bool& canClose) {
    if (accepted_) return;
    BtnCancelar->setFocus();
    if (!mMensaje->toPlainText().isEmpty() && !UtilSistema::ConfirmCancelChanges()) canClose = false;
}

// --- TFormEnviarRespuestaMsg ---------------------------------------------------------------------------------

TFormEnviarRespuestaMsg::TFormEnviarRespuestaMsg(TComposeServices services, int received, QWidget* owner)
    : tFormBase(owner), services_(std::move(services)), received_(received) {
    setObjectName(QStringLiteral("FormEnviarRespuestaMsg"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(480, 420);
    auto* layout = new QVBoxLayout(this);
    LblMensajeDe = new QLabel(this);
    LblMensajeDe->setObjectName(QStringLiteral("LblMensajeDe"));
    layout->addWidget(LblMensajeDe);
    layout->addWidget(new QLabel(QStringLiteral("Message reçu"), this));
    mMsgOrigen = new QPlainTextEdit(this);
    mMsgOrigen->setObjectName(QStringLiteral("mMsgOrigen"));
    mMsgOrigen->setReadOnly(true);
    layout->addWidget(mMsgOrigen, 1);
    layout->addWidget(new QLabel(QStringLiteral("Message réponse"), this));
    mMensaje = new QPlainTextEdit(this);
    mMensaje->setObjectName(QStringLiteral("mMensaje"));
    layout->addWidget(mMensaje, 1);
    AddTextFooter(this, *layout, PanelNumCar, chbUrgente, BtnLeer, BtnGrabar, BtnAceptar, BtnCancelar);
    ConnectFileButtons(this, *BtnLeer, *BtnGrabar, *mMensaje, services_);

    connect(mMensaje, &QPlainTextEdit::textChanged, this, [this] { ActualizarBotonesRespuesta(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Same rule as in the editor: an accepted or empty reply closes without a question.
    OnCloseQuery = [this](bool& canClose) {
        if (accepted_) return;
        BtnCancelar->setFocus();
        if (!mMensaje->toPlainText().isEmpty() && !UtilSistema::ConfirmCancelChanges()) canClose = false;
    };
}

bool TFormEnviarRespuestaMsg::Run() {
    {
        // The inner block ends the life of both table objects before the modal loop starts. What
        // the accept handler needs later is kept in sender_ and originId_.
        lan::TOpenTable messages(services_.Tables, "BdMensajes");
        lan::TOpenTable users(services_.Tables, "BdMsgUsr");
        // If the received message no longer exists, no window is shown and the caller gets the
        // same false as for a cancelled reply.
        if (!messages->Locate("IdRegistro", Variant(received_), {})) return false;
        const int kind = messages->FieldByName("Tipo")->AsInteger();
        sender_ = messages->FieldByName("pOrigen")->AsInteger();
        originId_ = messages->FieldByName("IdRegOrigen")->AsInteger();
        const std::string name = users->Locate("IdRegistro", Variant(sender_), {})
                                     ? users->FieldByName("sNombre")->AsString()
                                     : "???";
        setWindowTitle(ui::Q("Réponse à un message de \"" + name + "\""));
        LblMensajeDe->setText(ui::Q(MessageFromText(kind, messages->FieldByName("fUrgente")->AsBoolean(), name,
                                                    messages->FieldByName("Fecha")->AsDateTime())));
        mMsgOrigen->setPlainText(lan::MemoDisplayText(messages->FieldByName("mMensaje")->AsString()));
    }
    // An empty memo has not emitted textChanged yet, so the buttons get their first state from
    // this call.
    ActualizarBotonesRespuesta();
    mMensaje->setFocus();
    ui::CurrentDialogs().ExecModal(*this);
    return accepted_;
}

// The recipient is fixed by the received message, so any text at all is enough to enable accept;
// TextCanGo checks its content on acceptance.
void TFormEnviarRespuestaMsg::ActualizarBotonesRespuesta() {
    const std::string text = mMensaje->toPlainText().toStdString();
    BtnAceptar->setEnabled(!text.empty());
    PanelNumCar->setText(QString::number(lan::WireLength(text)));
    BtnGrabar->setEnabled(!text.empty());
}

void TFormEnviarRespuestaMsg::BtnAceptarClick() {
    if (!BtnAceptar->isEnabled() || !TextCanGo(*mMensaje)) return;
    const int own = OwnUserId(services_);
    messageId_ = StorePending(services_, [&](TDataSet& row) {
        row.FieldByName("pOrigen")->SetAsInteger(own);
        row.FieldByName("pDestino")->SetAsInteger(sender_);
        row.FieldByName("Tipo")->SetAsInteger(lan::tmIndividualEnviado);
        // Two references tie the reply to its message: IdRegOrigen is copied from the received
        // row, and pOrigRespuesta is that row's own id here. Answering row 12, which has pOrigen 5
        // and IdRegOrigen 88, stores pDestino 5, IdRegOrigen 88 and pOrigRespuesta 12.
        row.FieldByName("IdRegOrigen")->SetAsInteger(originId_);
        row.FieldByName("pOrigRespuesta")->SetAsInteger(received_);
        row.FieldByName("NumDestinatarios")->SetAsInteger(1);
        row.FieldByName("fUrgente")->SetAsBoolean(chbUrgente->isChecked());
        row.FieldByName("mMensaje")->SetAsString(lan::MemoStoredText(*mMensaje));
    });
    accepted_ = true;
    accept();
}

// --- Entries ----------------------------------------------------------------------------------------------

void NuevoMensajeRed(lan::TEngine& engine, const TComposeServices& services, bool collective, int recipientId) {
    TFormEditarMensaje editor(services);
    editor.FinishCreation();
    if (!editor.NuevoMensaje(collective, recipientId)) return;
    // The editor is still alive here, so its choice and selection can be read after closing. For
    // an individual message the broadcast list stays on its first entry and an empty id list is
    // passed.
    engine.SendNewMessage(editor.MessageId(), editor.Choice() == lan::TRecipientChoice::Seleccionados,
                          collective ? editor.SelectedIds() : std::vector<int>{});
}

void ResponderMensajeRed(lan::TEngine& engine, const TComposeServices& services, int receivedId, bool warnPending) {
    {
        lan::TOpenTable messages(services.Tables, "BdMensajes");
        if (!messages->Locate("IdRegistro", Variant(receivedId), {})) return;
        // Checked before the window is built, so that nobody writes a reply that has no sender to
        // go to.
        if (!lan::CanReplyTo(messages->FieldByName("pOrigen")->AsInteger())) {
            ui::CurrentDialogs().ShowMessageBox("", lan::kUnknownSenderText, kWarning);
            return;
        }
    }
    TFormEnviarRespuestaMsg reply(services, receivedId);
    reply.FinishCreation();
    if (!reply.Run()) return;
    // The send is attempted whatever warnPending says; the flag only decides whether a failure is
    // shown. By then the reply is already stored in BdMensajes.
    if (!engine.EnviarMensajeIndividual(reply.MessageId()) && warnPending)
        ui::CurrentDialogs().ShowMessageBox(lan::kPendingTitle, lan::kPendingText, kWarning);
}

}  // namespace vesora
