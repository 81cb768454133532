// The message folders window.
#include "comms/lan_folders_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "comms/lan_memo_text.h"
#include "comms/lan_pictures.h"
#include "controls/db_grid.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/variant.h"
#include "platform/grid/dataset_model.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Builds the message window and keeps its grid, detail panes and actions in step with one shared
// dataset. Showing the window restores the saved layout, purges old rows, fills the user list and
// selects the received tab. Each tab or filter change then ends in AplicarFiltroMensajes, which
// refilters the dataset and redraws the detail and the actions. Changes to rows go through
// folders_, wrapped by AfterChange. The flag detail_ mutes the dataset's scroll handler while a
// walk or a refilter moves the cursor, so the panes are drawn once at the end.
constexpr int kHelpContext = 4602;
constexpr int kConfirmation = 3;
constexpr int kYesNo = 0;
// The byte the options record holds for "set": it marks the saved layout as present and also a
// read filter as checked. Another value reads as not set.
constexpr std::uint8_t kSaved = 255;
// Serves both as the pane's minimum height and as the floor for a restored height, so the two must
// stay one value.
constexpr int kPanelMinimum = 70;
constexpr int kQuoteMinimum = 100;
// The message's character count (NumCarMsg) and its usual width.
constexpr int kCountColumn = 9;
// The limit is the widest restored width that is kept: 200 stays as it is, 201 goes back to 70.
constexpr int kCountWidth = 70;
constexpr int kCountWidthLimit = 200;

// The owner is the Qt parent and frees the action. Being a child does not put the action in a menu
// or a toolbar; the constructor adds it there itself.
QAction* Action(QWidget* owner, const char* name, const char* caption, bool checkable = false) {
    auto* action = new QAction(ui::Q(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

}  // namespace

// Only builds and connects; the dataset is not opened or filtered until FormShow. The maker is
// copied into tables_ before the parameter is moved into folders_, which holds because tables_ is
// declared before folders_. folders_ also receives this window as the one that answers its
// questions, so it must not ask anything during construction.
TFormMensajes::TFormMensajes(TDataSet& messages, lan::TTableMaker tables, TFoldersHost& host, QWidget* owner)
    : tFormBase(owner),
      messages_(messages),
      tables_(tables),
      host_(host),
      folders_(messages, std::move(tables), *this),
      source_(std::make_unique<TDataSource>(nullptr)) {
    setObjectName(QStringLiteral("FormMensajes"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    std::string caption = "Messages du réseau de " + host_.ProgramTitle();
    // The count is read here because FormShow clears it; the title therefore keeps the number that
    // was unread when the window was built, such as "(3 des nouveaux messages)".
    if (host_.UnreadCount() > 0) caption += " (" + std::to_string(host_.UnreadCount()) + " des nouveaux messages)";
    setWindowTitle(ui::Q(caption));
    resize(620, 475);

    AccLeido = Action(this, "AccLeido", "Message lu");
    AccNoLeido = Action(this, "AccNoLeido", "Message non lu");
    AccMsgEnviado = Action(this, "AccMsgEnviado", "Message envoyé");
    AccEnviarMensaje = Action(this, "AccEnviarMensaje", "Envoyer un message individuel");
    AccEnviarBroad = Action(this, "AccEnviarBroad", "Envoyer un message collectif");
    AccResponder = Action(this, "AccResponder", "Répondre au message");
    AccMensajesLeidos = Action(this, "AccMensajesLeidos", "Marquer les messages comme lus");
    AccEliminarMensaje = Action(this, "AccEliminarMensaje", "Supprimer le message");
    AccVaciarBandeja = Action(this, "AccVaciarBandeja", "Vider le Dossier");
    AccOpciones = Action(this, "AccOpciones", "Options des messages");
    AccFiltroHoy = Action(this, "AccFiltroHoy", "Présenter les messages d'aujourd'hui", true);
    AccFiltroNoLeidos = Action(this, "AccFiltroNoLeidos", "Présenter les messages non lus", true);
    AccFiltroLeidos = Action(this, "AccFiltroLeidos", "Présenter les messages lus", true);
    AccEliminarFiltroFecha = Action(this, "AccEliminarFiltroFecha", "Supprimer le filtre de date");
    AccEliminarFiltroMsg = Action(this, "AccEliminarFiltroMsg", "Supprimer le filtre des messages lus");
    AccEliminarFiltroUsr = Action(this, "AccEliminarFiltroUsr", "Supprimer le filtre d'utilisateur");
    AccSalir = Action(this, "AccSalir", "Fermer la fenêtre");
    // The shortcut works because the action is later added to the filter bar; an action that
    // belongs to no widget would not react to the key.
    AccSalir->setShortcut(Qt::Key_Escape);
    AccEditarMensaje = Action(this, "AccEditarMensaje", "Modifier le message");
    AccEditarMensaje->setVisible(false);
    // No filter is on yet, so there is nothing to remove; the handlers below enable each of these
    // once its filter is chosen.
    for (QAction* a : {AccEliminarFiltroFecha, AccEliminarFiltroMsg, AccEliminarFiltroUsr}) a->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    for (QAction* a : {AccEnviarMensaje, AccEnviarBroad, AccResponder, AccMensajesLeidos, AccEliminarMensaje,
                       AccVaciarBandeja, AccOpciones})
        tools->addAction(a);
    layout->addWidget(tools);
    auto* filters = new QHBoxLayout;
    PanelNumReg = new QLabel(QStringLiteral("0"), this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    luUsuario = new QComboBox(this);
    luUsuario->setObjectName(QStringLiteral("luUsuario"));
    auto* filterBar = new QToolBar(this);
    for (QAction* a : {AccFiltroHoy, AccFiltroNoLeidos, AccFiltroLeidos, AccEliminarFiltroFecha, AccEliminarFiltroMsg,
                       AccEliminarFiltroUsr, AccSalir})
        filterBar->addAction(a);
    filters->addWidget(PanelNumReg);
    filters->addWidget(luUsuario);
    filters->addWidget(filterBar, 1);
    layout->addLayout(filters);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    // The order must match FolderOfTab, which is asked by tab index. The first addTab also selects
    // tab 0, which does nothing here since currentChanged is connected further down.
    for (const char* tab : {"Tous", "Reçus", "À envoyer", "Envoyés", "Supprimés"}) TabControl->addTab(ui::Q(tab));
    layout->addWidget(TabControl);
    PanelTitulo = new QLabel(this);
    PanelTitulo->setObjectName(QStringLiteral("PanelTitulo"));
    layout->addWidget(PanelTitulo);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    DBGrid = new TDBGrid(Splitter);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    std::vector<TDBGrid::TColumn> columns;
    // The position in this list is the column's logical index, and other lines rely on it: 3 is
    // the bold date, 9 is kCountColumn, and 0, 1, 2, 6 and 7 are the narrow untitled columns.
    // Inserting or moving an entry means changing those numbers too.
    for (const auto& [field, title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Tipo", ""},
             {"fUrgente", ""},
             {"fLeido", ""},
             {"Fecha", "Date"},
             {"sOrigen", "De"},
             {"sDestino", "À"},
             {"fRecibido", ""},
             {"pOrigRespuesta", ""},
             {"NumDestinatarios", "Dest."},
             {"NumCarMsg", "Car."},
             {"sMensaje", "Message"}})
        columns.push_back({field, title});
    DBGrid->SetColumns(columns);
    for (int column : {0, 1, 2, 6, 7}) DBGrid->setColumnWidth(column, 24);
    DBGrid->setColumnWidth(kCountColumn, kCountWidth);
    lan::AttachMessagePictures(*DBGrid);
    {
        // The date's title is bold.
        auto* model = DBGrid->DataModel();
        QFont bold = DBGrid->horizontalHeader()->font();
        bold.setBold(true);
        // The earlier reader is copied into the lambda before the assignment replaces it, so every
        // request other than the font of section 3 still gets its old answer.
        model->HeaderReader = [titles = model->HeaderReader, bold](int section, int role) -> QVariant {
            if (role == Qt::FontRole && section == 3) return bold;
            return titles(section, role);
        };
    }
    // Created as a child of Splitter after the grid, it becomes pane 1, the index setCollapsible
    // needs below. The minimum height and the ban on collapsing together stop the user from
    // dragging the pane away.
    PanelMensaje = new QSplitter(Qt::Horizontal, Splitter);
    PanelMensaje->setObjectName(QStringLiteral("PanelMensaje"));
    PanelMensaje->setMinimumHeight(kPanelMinimum);
    Splitter->setCollapsible(1, false);
    PanelMsg = new QFrame(PanelMensaje);
    PanelMsg->setObjectName(QStringLiteral("PanelMsg"));
    auto* msg = new QVBoxLayout(PanelMsg);
    LblTextoMensaje = new QLabel(PanelMsg);
    LblTextoMensaje->setObjectName(QStringLiteral("LblTextoMensaje"));
    mMensaje = new QPlainTextEdit(PanelMsg);
    mMensaje->setObjectName(QStringLiteral("mMensaje"));
    mMensaje->setReadOnly(true);
    msg->addWidget(LblTextoMensaje);
    msg->addWidget(mMensaje);
    // Pane 1 of PanelMensaje. It holds two frames, the answered message and the pending
    // recipients; MostrarDetalleMensaje shows one of them at a time, or hides the whole pane when
    // neither applies.
    PanelMsgOriginal = new QFrame(PanelMensaje);
    PanelMsgOriginal->setObjectName(QStringLiteral("PanelMsgOriginal"));
    PanelMsgOriginal->setMinimumWidth(kQuoteMinimum);
    PanelMensaje->setCollapsible(1, false);
    auto* right = new QVBoxLayout(PanelMsgOriginal);
    PanelRespuesta = new QFrame(PanelMsgOriginal);
    auto* answer = new QVBoxLayout(PanelRespuesta);
    LblTextoOriginal = new QLabel(PanelRespuesta);
    LblTextoOriginal->setObjectName(QStringLiteral("LblTextoOriginal"));
    mMsgOriginal = new QPlainTextEdit(PanelRespuesta);
    mMsgOriginal->setObjectName(QStringLiteral("mMsgOriginal"));
    mMsgOriginal->setReadOnly(true);
    answer->addWidget(LblTextoOriginal);
    answer->addWidget(mMsgOriginal);
    PanelPendientes = new QFrame(PanelMsgOriginal);
    auto* pending = new QVBoxLayout(PanelPendientes);
    LblDestPendientes = new QLabel(PanelPendientes);
    LblDestPendientes->setObjectName(QStringLiteral("LblDestPendientes"));
    DbGridPendientes = new QListWidget(PanelPendientes);
    DbGridPendientes->setObjectName(QStringLiteral("DbGridPendientes"));
    pending->addWidget(LblDestPendientes);
    pending->addWidget(DbGridPendientes);
    right->addWidget(PanelRespuesta);
    right->addWidget(PanelPendientes);
    layout->addWidget(Splitter, 1);
    Splitter->setSizes({1000, kPanelMinimum});
    Comun::StyleInfoPanel(*PanelMensaje, nullptr);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (QAction* a : {AccLeido, AccNoLeido, AccMsgEnviado}) PopupMenu->addAction(a);
    PopupMenu->addSeparator();
    for (QAction* a : {AccEnviarMensaje, AccEnviarBroad, AccResponder, AccMensajesLeidos, AccEditarMensaje,
                       AccEliminarMensaje, AccVaciarBandeja})
        PopupMenu->addAction(a);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccOpciones);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccSalir);
    // Without this policy the grid would not emit customContextMenuRequested. The position arrives
    // in the viewport's coordinates, hence the mapping through the viewport and not through the
    // grid.
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    connect(DBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(DBGrid->viewport()->mapToGlobal(at)); });
    source_->SetDataSet(&messages_);
    DBGrid->SetDataSource(source_.get());

    connect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    // The click has already toggled the action, so a second click would uncheck it; setting it
    // again makes the day filter stay on until AccEliminarFiltroFecha clears it. setChecked does
    // not emit triggered, so the handler does not call itself.
    connect(AccFiltroHoy, &QAction::triggered, this, [this] {
        AccFiltroHoy->setChecked(true);
        AccEliminarFiltroFecha->setEnabled(true);
        AplicarFiltroMensajes();
    });
    for (QAction* a : {AccFiltroNoLeidos, AccFiltroLeidos})
        connect(a, &QAction::triggered, this, [this] {
            AccEliminarFiltroMsg->setEnabled(AccFiltroNoLeidos->isChecked() || AccFiltroLeidos->isChecked());
            AplicarFiltroMensajes();
        });
    connect(AccEliminarFiltroFecha, &QAction::triggered, this, [this] {
        AccFiltroHoy->setChecked(false);
        AccEliminarFiltroFecha->setEnabled(false);
        AplicarFiltroMensajes();
    });
    // Unchecking by code emits no triggered signal, so the dataset is refiltered once, by the call
    // at the end, and not once for each button.
    connect(AccEliminarFiltroMsg, &QAction::triggered, this, [this] {
        AccFiltroNoLeidos->setChecked(false);
        AccFiltroLeidos->setChecked(false);
        AccEliminarFiltroMsg->setEnabled(false);
        AplicarFiltroMensajes();
    });
    // Item 0 is the empty entry with id -1. Selecting it fires currentIndexChanged, and the
    // handler below resets the colour, disables this action and refilters.
    connect(AccEliminarFiltroUsr, &QAction::triggered, this, [this] { luUsuario->setCurrentIndex(0); });
    connect(luUsuario, &QComboBox::currentIndexChanged, this, [this] {
        const bool chosen = luUsuario->currentData().toInt() != -1;
        AccEliminarFiltroUsr->setEnabled(chosen);
        // A chosen user shows in the information colour, no user in the window's.
        QPalette palette = luUsuario->palette();
        palette.setColor(QPalette::Base, chosen ? ui::ColorValueToQColor(Comun::Options().edColorControlesInfo)
                                                : QApplication::palette(luUsuario).color(QPalette::Base));
        luUsuario->setPalette(palette);
        AplicarFiltroMensajes();
    });
    // Row changes run inside AfterChange. folder_ is read when the action fires, so deleting and
    // emptying act on the tab then selected.
    connect(AccLeido, &QAction::triggered, this, [this] { AfterChange([this] { folders_.SetRead(true); }); });
    connect(AccNoLeido, &QAction::triggered, this, [this] { AfterChange([this] { folders_.SetRead(false); }); });
    connect(AccMsgEnviado, &QAction::triggered, this, [this] { AfterChange([this] { folders_.MarkSent(); }); });
    connect(AccMensajesLeidos, &QAction::triggered, this, [this] { AfterChange([this] { folders_.MarkAllRead(); }); });
    connect(AccEliminarMensaje, &QAction::triggered, this,
            [this] { AfterChange([this] { folders_.DeleteCurrent(folder_); }); });
    connect(AccVaciarBandeja, &QAction::triggered, this,
            [this] { AfterChange([this] { folders_.EmptyFolder(folder_); }); });
    connect(AccEnviarMensaje, &QAction::triggered, this, [this] { host_.Compose(false); });
    connect(AccEnviarBroad, &QAction::triggered, this, [this] { host_.Compose(true); });
    connect(AccResponder, &QAction::triggered, this, [this] {
        if (AccResponder->isEnabled()) host_.Reply(CurrentInt("IdRegistro"));
    });
    // The options dialog may change whether messages are allowed, so the actions are computed
    // again once it returns.
    connect(AccOpciones, &QAction::triggered, this, [this] {
        host_.ShowOptions();
        ActualizarAccionesMensajes();
    });
    connect(AccSalir, &QAction::triggered, this, [this] { close(); });
    // Takes the dataset's scroll handler for this window; the destructor must give it back,
    // because the lambda holds this.
    messages_.AfterScroll = [this](TDataSet*) {
        if (detail_) MostrarDetalleMensaje();
    };
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction&) { FormClose(); };
}

// The dataset is not owned here and can outlive the window, so its handler must not keep pointing
// to it. The grid is a child widget that Qt deletes after the members are gone, so it has to let
// go of source_ before source_ is destroyed.
TFormMensajes::~TFormMensajes() {
    messages_.AfterScroll = nullptr;
    DBGrid->SetDataSource(nullptr);
}

// folders_ calls this in the middle of a change, while AfterChange has the scroll handler muted.
// The dialog service takes the title before the text, the reverse of this method's order.
bool TFormMensajes::Confirm(const std::string& text, const std::string& title) {
    return ui::CurrentDialogs().AskQuestion(title, text, true, kConfirmation, kYesNo);
}

bool TFormMensajes::ConfirmDelete(const std::string& item) { return host_.ConfirmDelete(item); }

// Gives 0 when the dataset is closed or empty, so a caller that must tell "no row" from a stored 0
// has to test for rows first, as ActualizarAccionesMensajes does.
int TFormMensajes::CurrentInt(const char* field) const {
    return messages_.Active() && !messages_.IsEmpty() ? messages_.FieldByName(field)->AsInteger() : 0;
}

// Walks over many rows move the cursor, and each move would otherwise reload the detail and open
// its tables. The redraw also runs when the user answered no, which only draws the same state
// again.
void TFormMensajes::AfterChange(const std::function<void()>& change) {
    detail_ = false;
    change();
    detail_ = true;
    MostrarDetalleMensaje();
}

int TFormMensajes::MessagePanelHeight() const { return PanelMensaje->height(); }
int TFormMensajes::QuotePanelWidth() const { return PanelMsgOriginal->width(); }

// Placement and layout have separate options: the first part always puts the window somewhere,
// while the rest needs chbParamVentanas and a layout saved by FormClose. It must run before the
// first filter, since the read filters checked here take effect only through the later
// TabControlChange.
void TFormMensajes::RestoreState() {
    const TOptionRecord& options = Comun::Options();
    if (options.chbPosicionVentanas && options.MessagesPlacement.Valid)
        Comun::RestoreFormPlacement(*this, options.MessagesPlacement, false);
    else
        UtilSistema::PlaceFormOnMonitor(this, 0);
    if (!options.chbParamVentanas || options.MessagesSaved.Get() != kSaved) return;
    UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().MessagesGrid), DBGrid);
    // A count column left too wide by an older layout takes its usual width.
    UtilSistema::TTableViewColumns columns(DBGrid);
    // The restored layout may have moved columns, so the logical index 9 is turned into the place
    // where the column now stands before its width is read.
    const int count = DBGrid->horizontalHeader()->visualIndex(kCountColumn);
    if (columns.Width(count) > kCountWidthLimit) columns.SetWidth(count, kCountWidth);
    // The handle takes part of the height and is left out. With a height of 400, a handle of 5 and
    // a saved panel of 40, the panel is raised to 70 and the grid gets 325. Before the splitter
    // has a height, 1000 stands in; the lower bound of 1 keeps the grid's share positive in a very
    // small window.
    const int total = Splitter->height() > 0 ? Splitter->height() - Splitter->handleWidth() : 1000;
    const int panel = std::max<int>(kPanelMinimum, options.MessagesPanelHeight.Get());
    Splitter->setSizes({std::max(1, total - panel), panel});
    const int quote = std::max<int>(kQuoteMinimum, options.MessagesQuoteWidth.Get());
    const int across = (PanelMensaje->width() > 0 ? PanelMensaje->width() : width()) - PanelMensaje->handleWidth();
    PanelMensaje->setSizes({std::max(1, across - quote), quote});
    // setChecked emits no triggered signal, so nothing is filtered yet; TabControlChange also sets
    // the matching remove action.
    AccFiltroLeidos->setChecked(options.BtnFiltroLeidos.Get() == kSaved);
    AccFiltroNoLeidos->setChecked(options.BtnFiltroNoLeidos.Get() == kSaved);
}

// Saves whatever the options say; they are tested only when restoring. Sizes are clamped to
// 0..65535 so the cast to 16 bits cannot wrap. FoldersClosed comes last because the host may then
// arrange to free this window.
void TFormMensajes::FormClose() {
    TOptionRecord& options = Comun::Options();
    UtilSistema::SaveGridLayout(DBGrid, UtilSistema::LayoutOf(options.MessagesGrid));
    Comun::SaveFormPlacement(*this, options.MessagesPlacement);
    options.MessagesPanelHeight = static_cast<std::uint16_t>(std::clamp(MessagePanelHeight(), 0, 0xFFFF));
    // A hidden pane has no meaningful width, so the one saved earlier is kept. isHidden looks at
    // the pane's own state, not at whether its window is still on screen.
    if (!PanelMsgOriginal->isHidden())
        options.MessagesQuoteWidth = static_cast<std::uint16_t>(std::clamp(QuotePanelWidth(), 0, 0xFFFF));
    options.BtnFiltroLeidos = static_cast<std::uint8_t>(AccFiltroLeidos->isChecked() ? kSaved : 0);
    options.BtnFiltroNoLeidos = static_cast<std::uint8_t>(AccFiltroNoLeidos->isChecked() ? kSaved : 0);
    options.MessagesSaved = kSaved;
    host_.FoldersClosed();
}

void TFormMensajes::PopupMenuPopup() { ActualizarAccionesMensajes(); }

// The order matters: state is restored before the first filter, and old messages are purged before
// the refresh. Until detail_ is set near the end, opening, refreshing and filtering do not trigger
// the scroll handler's redraw.
void TFormMensajes::FormShow() {
    RestoreState();
    host_.ClearUnread();
    // Clearing and filling the combo changes its current index, which would run the filter handler
    // on a half-filled list.
    luUsuario->blockSignals(true);
    luUsuario->clear();
    luUsuario->addItem(QString(), -1);
    for (const auto& [id, name] : host_.Users()) luUsuario->addItem(ui::Q(name), id);
    luUsuario->blockSignals(false);
    if (const int days = host_.PurgeDays(); days > 0)
        lan::TMessageFolders::PurgarMensajesAntiguos([this](const std::string& sql) { host_.RunStatement(sql); },
                                                     Now(), days);
    if (!messages_.Active()) messages_.Open();
    // The purge runs as a statement beside the dataset, so a dataset that was already open needs
    // this to see the moved rows.
    messages_.Refresh();
    // setCurrentIndex signals only on a real change. A window shown again with the received tab
    // still selected gets no signal, so the handler is called directly.
    if (TabControl->currentIndex() != 1)
        TabControl->setCurrentIndex(1);
    else
        TabControlChange();
    detail_ = true;
    MostrarDetalleMensaje();
}

// folder_ takes the folder's code, which is not the tab index: tab 0 shows all but deleted and has
// code 4, tab 1 shows received and has code 0. It must be set before the filter is built from it.
void TFormMensajes::TabControlChange() {
    const lan::TFolderView& view = lan::FolderOfTab(TabControl->currentIndex());
    folder_ = view.Code;
    PanelTitulo->setText(ui::Q(view.Title));
    const auto& columns = DBGrid->Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const std::string& field = columns[i].FieldName;
        // A column whose field the dataset lacks stays hidden in every folder; the folder's own
        // flags can only hide more.
        bool shown = messages_.FindField(field) != nullptr;
        if (field == "fLeido" || field == "sOrigen") shown = shown && view.ShowsSender;
        if (field == "sDestino") shown = shown && view.ShowsRecipient;
        if (field == "fRecibido") shown = shown && view.ShowsAcknowledged;
        DBGrid->setColumnHidden(i, !shown);
    }
    const bool received = folder_ == lan::bnRecibidos;
    // The read filters are merely disabled outside the received folder and keep their check marks,
    // so they apply again on return. The choice passed to MessageFilter carries the marks in
    // either case.
    AccFiltroLeidos->setEnabled(received);
    AccFiltroNoLeidos->setEnabled(received);
    AccEliminarFiltroMsg->setEnabled(received && (AccFiltroLeidos->isChecked() || AccFiltroNoLeidos->isChecked()));
    AplicarFiltroMensajes();
}

// Saves detail_ and puts the old value back instead of forcing true, because the first call comes
// from FormShow before the handler is meant to be live. The detail is drawn once at the end in
// both cases.
void TFormMensajes::AplicarFiltroMensajes() {
    const bool detail = detail_;
    detail_ = false;
    const lan::TFilterChoice choice{.Folder = folder_,
                                    .Today = AccFiltroHoy->isChecked(),
                                    .Unread = AccFiltroNoLeidos->isChecked(),
                                    .Read = AccFiltroLeidos->isChecked(),
                                    .UserId = luUsuario->currentIndex() < 0 ? -1 : luUsuario->currentData().toInt()};
    messages_.SetFilter(lan::MessageFilter(choice, Now()));
    messages_.SetFiltered(true);
    if (messages_.Active()) messages_.Last();
    detail_ = detail;
    MostrarDetalleMensaje();
}

// Does not test detail_, so callers can draw even while the scroll handler is muted. The right
// pane appears only if something was found for it: the answered message, or else pending
// recipients of a collective message. Otherwise it is hidden with whatever text it last held.
void TFormMensajes::MostrarDetalleMensaje() {
    const bool rows = messages_.Active() && !messages_.IsEmpty();
    bool right = false;
    if (rows) {
        const int answered = CurrentInt("pOrigRespuesta");
        if (answered >= 1) {
            // Separate table objects do the searching: a Locate on messages_ would move the grid's
            // current row and fire the scroll handler from inside this method.
            auto own = tables_("BdMensajes");
            auto users = tables_("BdMsgUsr");
            own->Open();
            users->Open();
            // If the answered message no longer exists, the right pane stays hidden and the
            // recipients branch is not tried. A sender missing from the users table leaves an
            // empty name between the quotes.
            if (own->Locate("IdRegistro", Variant(answered), {})) {
                const int sender = own->FieldByName("pOrigen")->AsInteger();
                const std::string name =
                    users->Locate("IdRegistro", Variant(sender), {}) ? users->FieldByName("sNombre")->AsString() : "";
                LblTextoOriginal->setText(ui::Q("Message de \"" + name + "\""));
                mMsgOriginal->setPlainText(lan::MemoDisplayText(own->FieldByName("mMensaje")->AsString()));
                PanelRespuesta->show();
                PanelPendientes->hide();
                right = true;
            }
        } else if (CurrentInt("Tipo") == lan::tmColectivoEnviado) {
            auto broad = tables_("BdMsgBroad");
            // For message 12 the filter is "pMensaje = 12", so the loop below meets just that
            // message's rows. If there are none, nobody is pending and the pane stays hidden.
            broad->SetFilter("pMensaje = " + std::to_string(CurrentInt("IdRegistro")));
            broad->SetFiltered(true);
            broad->Open();
            DbGridPendientes->clear();
            for (broad->First(); !broad->Eof(); broad->Next())
                DbGridPendientes->addItem(ui::Q(broad->FieldByName("sUsuario")->AsString()));
            if (DbGridPendientes->count() > 0) {
                LblDestPendientes->setText(
                    ui::Q(Format("Destinataires en attente (%d)", DbGridPendientes->count())));
                PanelPendientes->show();
                PanelRespuesta->hide();
                right = true;
            }
        }
        mMensaje->setPlainText(lan::MemoDisplayText(messages_.FieldByName("mMensaje")->AsString()));
        // FindField is used because the dataset may lack the sender field; the title then shows an
        // empty name.
        const TField* origin = messages_.FindField("sOrigen");
        LblTextoMensaje->setText(ui::Q("Message de \"" + (origin ? origin->AsString() : std::string()) + "\""));
    } else {
        mMensaje->clear();
        LblTextoMensaje->clear();
    }
    PanelMsgOriginal->setVisible(right);
    ActualizarAccionesMensajes();
    PanelNumReg->setText(QString::number(messages_.Active() ? messages_.RecordCount() : 0));
}

// Recomputes every state from the current row and the host's answer and keeps nothing between
// calls, so it can run at any time, as it does before the popup menu opens.
void TFormMensajes::ActualizarAccionesMensajes() {
    const bool rows = messages_.Active() && !messages_.IsEmpty();
    const lan::TFolderActions actions =
        lan::FolderActions(host_.MessagesAllowed(), folder_, rows, rows ? CurrentInt("Tipo") : -1);
    AccEnviarMensaje->setEnabled(actions.Send);
    AccEnviarBroad->setEnabled(actions.Send);
    AccEliminarMensaje->setEnabled(actions.Delete);
    AccVaciarBandeja->setEnabled(actions.Empty);
    AccResponder->setEnabled(actions.Reply);
    AccMensajesLeidos->setEnabled(actions.MarkAllRead);
    // CurrentInt gives 0 for no row, which could pass for a real kind, so 99 stands for none here,
    // as -1 does in the call above. For a received message one of the two read actions is enabled,
    // the one that would change its state.
    const int kind = rows ? CurrentInt("Tipo") : 99;
    const bool read = rows && messages_.FieldByName("fLeido")->AsBoolean();
    AccLeido->setEnabled(kind <= lan::tmColectivoRecibido && !read);
    AccNoLeido->setEnabled(kind <= lan::tmColectivoRecibido && read);
    // Tests the row's own Bandeja and not folder_, because the tab of all messages can show
    // pending rows as well.
    AccMsgEnviado->setEnabled(rows && CurrentInt("Bandeja") == lan::bnPorEnviar);
}

}  // namespace vesora
