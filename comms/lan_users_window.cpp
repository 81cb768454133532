// The network users window.
#include "comms/lan_users_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "comms/lan_dialog_rules.h"
#include "comms/lan_pictures.h"
#include "controls/db_grid.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Shows the known network users in a grid and turns the menu's actions into calls on the host, the
// dataset or the engine's state. The constructor wires the widgets; FormShow then places the
// window, applies the stored filter and opens the dataset, and FormClose saves the layout and
// filter and closes it again. Row count, filter button and status picture are not updated by
// themselves: the methods that change the data or the messaging state refresh them afterwards.
constexpr int kHelpContext = 4602;
constexpr const char* kOnlineFilter = "fOnline = True";
constexpr int kConfirmation = 3;
constexpr int kYesNo = 0;
// Marks the grid layout as stored by FormClose; the constructor restores no layout without it.
constexpr std::uint8_t kSaved = 255;

QAction* Action(QWidget* owner, const char* name, const char* caption) {
    auto* action = new QAction(ui::Q(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

// The dataset, the engine and the host are held by reference and must outlive the window; only the
// data source between dataset and grid is its own.
TFormMsgUsuarios::TFormMsgUsuarios(TDataSet& users, lan::TEngine& engine, TUsersWindowHost& host, QWidget* owner)
    : tFormBase(owner), users_(users), engine_(engine), host_(host), source_(std::make_unique<TDataSource>(nullptr)) {
    setObjectName(QStringLiteral("FormMsgUsuarios"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(ui::Q("Utilisateurs sur le réseau de " + host_.ProgramTitle()));
    resize(520, 275);

    AccVerMensajes = Action(this, "AccVerMensajes", "Voir les messages du réseau");
    AccPresentarUsuarios = Action(this, "AccPresentarUsuarios", "Voir les utilisateurs du réseau");
    AccEnviarMsg = Action(this, "AccEnviarMsg", "Envoyer un message individuel");
    AccEnviarBroad = Action(this, "AccEnviarBroad", "Envoyer un message collectif");
    AccEliminarUsr = Action(this, "AccEliminarUsr", "Supprimer l'utilisateur");
    // Created without a caption: ActualizarEstadoMensajes, called at the end of the constructor,
    // gives it the one that fits the current state.
    AccUsrOnline = Action(this, "AccUsrOnline", "");
    AccOpciones = Action(this, "AccOpciones", "Options des messages");
    AccFiltroOnline = Action(this, "AccFiltroOnline", "Filtre des utilisateurs connectés");
    AccFiltroOnline->setCheckable(true);
    MenuMensajes = new QMenu(this);
    MenuMensajes->setObjectName(QStringLiteral("MenuMensajes"));
    MenuMensajes->setToolTipsVisible(true);
    MenuMensajes->addAction(AccVerMensajes);
    MenuMensajes->addAction(AccPresentarUsuarios);
    MenuMensajes->addSeparator();
    MenuMensajes->addAction(AccEnviarMsg);
    MenuMensajes->addAction(AccEnviarBroad);
    MenuMensajes->addSeparator();
    MenuMensajes->addAction(AccEliminarUsr);
    MenuMensajes->addSeparator();
    MenuMensajes->addAction(AccUsrOnline);
    MenuMensajes->addAction(AccOpciones);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ImgEstadoUsr = new QLabel(this);
    ImgEstadoUsr->setObjectName(QStringLiteral("ImgEstadoUsr"));
    edNombre = new QLineEdit(this);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    edNombre->setReadOnly(true);
    top->addWidget(ImgEstadoUsr);
    top->addWidget(edNombre, 1);
    layout->addLayout(top);
    auto* bar = new QHBoxLayout;
    PanelNumReg = new QLabel(QStringLiteral("0"), this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    BtnMenu = new QToolButton(this);
    BtnMenu->setObjectName(QStringLiteral("BtnMenu"));
    BtnMenu->setText(QStringLiteral("Messages du réseau"));
    BtnMenu->setMenu(MenuMensajes);
    BtnMenu->setPopupMode(QToolButton::InstantPopup);
    BtnFiltroOnline = new QToolButton(this);
    BtnFiltroOnline->setObjectName(QStringLiteral("BtnFiltroOnline"));
    BtnFiltroOnline->setDefaultAction(AccFiltroOnline);
    bar->addWidget(PanelNumReg);
    bar->addWidget(BtnMenu);
    bar->addWidget(BtnFiltroOnline);
    bar->addStretch();
    layout->addLayout(bar);
    DBGrid = new TDBGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->SetColumns({{"fOnline", ""},
                        {"sNombre", "Nom"},
                        {"sUsuario", "Utilisateur"},
                        {"sPc", "Ordinateur"},
                        {"UltimaConexion", "Dernière connexion"},
                        {"sHost", "Adresse"}});
    // Column 4, the last connection, is left out and keeps the grid's own width. The indexes
    // follow the order of SetColumns above.
    for (const auto& [column, width] : {std::pair{0, 42}, {1, 142}, {2, 80}, {3, 80}, {5, 115}})
        DBGrid->setColumnWidth(column, width);
    // The bold option is passed as a function, not as a value, so the grid can read its current
    // setting.
    lan::AttachUserPictures(*DBGrid, engine_.User(), engine_.Computer(),
                            [] { return bool(Comun::Options().chbGridsBold); });
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(DBGrid, 1);
    source_->SetDataSet(&users_);
    DBGrid->SetDataSource(source_.get());
    SetShownName(engine_.User());
    AccPresentarUsuarios->setIcon(lan::UserImages().Icon(0));
    setWindowIcon(AccPresentarUsuarios->icon());
    const TOptionRecord& options = Comun::Options();
    // Comes after the default widths so that a saved layout replaces them.
    if (options.chbParamVentanas && options.NetworkUsersSaved.Get() == kSaved)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().NetworkUsersGrid), DBGrid);

    connect(AccVerMensajes, &QAction::triggered, this, [this] { host_.ShowFolders(); });
    connect(AccPresentarUsuarios, &QAction::triggered, this, [this] {
        if (!isVisible()) show();
    });
    // The grid's current user is preselected only when the grid has the focus and there is a row
    // to read. In the other cases, such as a closed dataset or a focus elsewhere, -1 is passed and
    // no recipient is preselected.
    connect(AccEnviarMsg, &QAction::triggered, this, [this] {
        if (!AccEnviarMsg->isEnabled()) return;
        const bool current = DBGrid->hasFocus() && users_.Active() && !users_.IsEmpty();
        host_.Compose(false, current ? users_.FieldByName("IdRegistro")->AsInteger() : -1);
    });
    // Goes through the action instead of calling Compose, so a double click does nothing while
    // messages are not allowed.
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEnviarMsg->trigger(); });
    connect(AccEnviarBroad, &QAction::triggered, this, [this] { host_.Compose(true, -1); });
    connect(AccEliminarUsr, &QAction::triggered, this, [this] { AccEliminarUsrExecute(); });
    connect(AccUsrOnline, &QAction::triggered, this, [this] { AccUsrOnlineExecute(); });
    connect(AccOpciones, &QAction::triggered, this, [this] { host_.ShowOptions(); });
    // The new state is the opposite of the dataset's, not of the button's: a click has already
    // flipped the checkable action. SetOnlineFilter then sets the check mark to match, and
    // setChecked does not emit triggered, so there is no loop.
    connect(AccFiltroOnline, &QAction::triggered, this, [this] { SetOnlineFilter(!users_.Filtered()); });
    connect(MenuMensajes, &QMenu::aboutToShow, this, [this] { MenuMensajesPopup(); });
    // Qt gives this position in the viewport's coordinates for a scrolling view, hence the mapping
    // through the viewport and not through the grid.
    connect(DBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        MenuMensajesPopup();
        MenuMensajes->popup(DBGrid->viewport()->mapToGlobal(at));
    });
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction& action) {
        FormClose();
        action = caHide;
    };
    ActualizarEstadoMensajes();
}

// The grid is a child widget, destroyed by the base class after the members. Detaching it here
// keeps it from holding a pointer to source_, which is gone by then.
TFormMsgUsuarios::~TFormMsgUsuarios() {
    DBGrid->SetDataSource(nullptr);
}

std::string TFormMsgUsuarios::ShownName() const { return edNombre->text().toStdString(); }
void TFormMsgUsuarios::SetShownName(const std::string& name) { edNombre->setText(ui::Q(name)); }

// Uses the saved placement when the option allows it and there is one, else the bottom right
// corner of the first monitor. With no monitor reported, the window stays where it is.
void TFormMsgUsuarios::PlaceWindow() {
    const TOptionRecord& options = Comun::Options();
    const TFormPlacement& placement = options.NetworkUsersPlacement;
    if (options.chbPosicionVentanas && (placement.Valid || placement.Width + placement.Height > 0)) {
        Comun::RestoreFormPlacement(*this, placement, false);
        return;
    }
    // At the bottom right of the screen, above the task bar.
    const std::vector<QRect> monitors = ui::CurrentScreens().Monitors();
    if (monitors.empty()) return;
    const QRect screen = monitors.front();
    // The window's whole frame stays above that edge: its title bar counts,
    // and so does the height its contents ask for.
    resize(size().expandedTo(minimumSizeHint()));
    const QRect frame = frameGeometry();
    const int sides = std::max(frame.width() - width(), 0);
    // Before the window is first shown, its frame may equal its contents, which would give a
    // height of 0; the style's title bar height is then the lower bound.
    const int titleBar = std::max(frame.height() - height(), style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // On a 1920 x 1040 screen at 0,0, a 520 x 275 window with a frame 2 wider and 30 higher goes
    // to x = 1920 - 520 - 2 - 1 = 1397 and y = 1040 - 275 - 30 - 30 = 705.
    move(screen.left() + screen.width() - width() - sides - 1, screen.top() + screen.height() - height() - titleBar - 30);
}

void TFormMsgUsuarios::FormShow() {
    PlaceWindow();
    // Clears a filter left on the dataset, so that a stored "off" takes effect too. The filter is
    // settled before the dataset opens, and the count is taken after it.
    users_.SetFiltered(false);
    if (host_.StoredFilter()) {
        users_.SetFilter(kOnlineFilter);
        users_.SetFiltered(true);
    }
    if (!users_.Active()) users_.Open();
    AccFiltroOnline->setChecked(users_.Filtered());
    MostrarNumUsuarios();
    ActualizarEstadoMensajes();
}

// The layout is saved whatever the options say; they are consulted only when restoring. The filter
// state is handed to the host before the dataset closes, and FormShow asks for it at the next
// opening.
void TFormMsgUsuarios::FormClose() {
    TOptionRecord& options = Comun::Options();
    UtilSistema::SaveGridLayout(DBGrid, UtilSistema::LayoutOf(options.NetworkUsersGrid));
    Comun::SaveFormPlacement(*this, options.NetworkUsersPlacement);
    options.NetworkUsersSaved = kSaved;
    host_.StoreFilter(users_.Filtered());
    users_.Close();
}

void TFormMsgUsuarios::SetOnlineFilter(bool on) {
    // The text is set even when switching off; SetFiltered alone decides whether it applies. The
    // count follows because it depends on the filter.
    users_.SetFilter(kOnlineFilter);
    users_.SetFiltered(on);
    AccFiltroOnline->setChecked(on);
    MostrarNumUsuarios();
}

void TFormMsgUsuarios::MostrarNumUsuarios() {
    // RecordCount is asked only of an open dataset; a closed one shows 0.
    PanelNumReg->setText(QString::number(users_.Active() ? users_.RecordCount() : 0));
}

// Two separate states meet here: whether messages are allowed enables or greys the actions, while
// whether they are active picks the caption of the switch. Call it after either changes.
void TFormMsgUsuarios::ActualizarEstadoMensajes() {
    const bool allowed = host_.MessagesAllowed();
    const bool active = host_.MessagesActive();
    const lan::TSwitchLook look = lan::SwitchLook(active);
    AccUsrOnline->setText(ui::Q(look.Caption));
    AccUsrOnline->setToolTip(ui::Q(look.Hint));
    // A greyed entry says why in its tip.
    for (QAction* action : {AccEnviarMsg, AccEnviarBroad, AccUsrOnline}) {
        action->setEnabled(allowed);
        if (!allowed) action->setToolTip(ui::Q(lan::kMessagesOffHint));
        else if (action != AccUsrOnline) action->setToolTip(QString());
    }
    const int image = lan::StatusImage(allowed, active, engine_.IsListening());
    // Keeps the picture's index on the label, since a pixmap does not tell which one it is.
    ImgEstadoUsr->setProperty("image", image);
    ImgEstadoUsr->setPixmap(lan::UserImages().Image(image));
    ImgEstadoUsr->setToolTip(ui::Q(image == 2 ? lan::kStatusOnHint : lan::kStatusOffHint));
}

// Decides only whether the current row may be deleted. Fields are read only when there is a row: a
// closed or empty dataset passes false and empty texts instead. The window's being active is
// passed as well, as this is also called from another window's menu.
void TFormMsgUsuarios::MenuMensajesPopup() {
    const bool open = users_.Active();
    const bool rows = open && !users_.IsEmpty();
    AccEliminarUsr->setEnabled(lan::CanDeleteUser(
        open, QApplication::activeWindow() == this, rows, rows && users_.FieldByName("fOnline")->AsBoolean(),
        rows ? users_.FieldByName("sUsuario")->AsString() : "", rows ? users_.FieldByName("sPc")->AsString() : "",
        engine_.User(), engine_.Computer()));
}

void TFormMsgUsuarios::AccEliminarUsrExecute() {
    // The action can be triggered without the menu having just opened, and the current row may
    // have changed since, so the permission is worked out again before asking for confirmation.
    MenuMensajesPopup();
    if (!AccEliminarUsr->isEnabled()) return;
    if (!host_.ConfirmDelete(users_.FieldByName("sNombre")->AsString())) return;
    // Removes the current row, the one whose name was just confirmed.
    users_.Delete();
    MostrarNumUsuarios();
}

void TFormMsgUsuarios::AccUsrOnlineExecute() {
    // Only switching off asks a question; when messages are inactive, the test stops at its first
    // half and they are switched on at once. A refusal leaves the state and the display untouched.
    if (host_.MessagesActive() &&
        !ui::CurrentDialogs().AskQuestion("", lan::kDeactivateQuestion, true, kConfirmation, kYesNo))
        return;
    host_.ToggleMessagesActive();
    // Refreshed after the toggle, because the caption and the picture are read back from the host
    // and the engine.
    ActualizarEstadoMensajes();
}

}  // namespace vesora
