/*
 * Holds three windows around one borrowed table of SMS gateways: one that prepares a message and
 * passes it to a gateway's web page, one that lists the gateways, and an editor that adds, changes
 * or deletes a row. They share the table's cursor: the list and the editor work on its current
 * row, while the send window finds its row by IdRegistro. The send window opens the list, the list
 * opens the editor, and the send window rebuilds its choices when the list closes. Whoever finds
 * the table closed opens it and closes it again afterwards.
 */
#include "comms/sms_gateways.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "comms/sms_gateway_browser.h"
#include "comms/sms_message_page.h"
#include "comms/window_parts.h"
#include "controls/db_grid.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::comms {
namespace {

using ui::Q;

constexpr int kSendHelpContext = 43201;
constexpr int kListHelpContext = 43205;
constexpr int kEditorHelpContext = 43207;
constexpr std::uint8_t kSaved = 255;
// Starting text of a new gateway's address. CanSave compares against the same constant, so an
// address left untouched does not count as filled in.
constexpr const char* kNewAddress = "http://";

// Set while the send dialog runs; ShowSmsByWebDialog uses it to refuse a second one.
TFormEnviarSmsWeb* gShown = nullptr;


}  // namespace

// --- Send through a gateway ---------------------------------------------------------------------------

TFormEnviarSmsWeb::TFormEnviarSmsWeb(TDataSet& gateways, TSmsPhoneHooks hooks, QWidget* owner)
    : tFormBase(owner), gateways_(gateways), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("FormEnviarSmsWeb"));
    HelpContext = kSendHelpContext;
    setWindowTitle(QStringLiteral("Enviar mensaje SMS a través de Internet"));
    resize(470, 360);
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(
        QStringLiteral("Cette fenêtre permet d'envoyer un message SMS via un serveur de messagerie sur Internet."), this);
    info->setObjectName(QStringLiteral("LblInfo"));
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* form = new QFormLayout;
    luWebsSms = new QComboBox(this);
    luWebsSms->setObjectName(QStringLiteral("luWebsSms"));
    form->addRow(Caption(this, "LblWebsSms", QStringLiteral("&Servidor:"), luWebsSms), luWebsSms);
    std::tie(edDestinatario, BtnSelecDestinatario, edTelefono, AccLeerFich, AccGrabarFich, mMensaje, LblNumCarPtes) =
        AddMessageControls(this, *form);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    BtnEditarWebsSms = Button(this, "BtnEditarWebsSms", QStringLiteral("Ser&vidores..."));
    BtnEditarWebsSms->setToolTip(QStringLiteral("Editar la base de datos de servidores SMS en Internet"));
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Enviar"));
    BtnAceptar->setToolTip(QStringLiteral("Ir a la página web del servidor de mensajes SMS"));
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Cerrar"));
    buttons->addWidget(BtnEditarWebsSms);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // Owned by this dialog but a top-level window of its own, so it can stay hidden and load a
    // page while the message is still being written.
    Nav = new TFormNavWebsSms(gateways_, this);
    Nav->setWindowFlags(Qt::Window);
    Nav->FinishCreation();

    BtnSelecDestinatario->setEnabled(false);
    connect(luWebsSms, &QComboBox::activated, this, [this] { luWebsSmsClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnEditarWebsSms, &QPushButton::clicked, this, [this] {
        ShowSmsGatewaysWindow(gateways_);
        // The id has to be read before LoadGateways empties the box. If that gateway was deleted
        // in the list window, findData gives -1 and nothing stays selected; otherwise
        // luWebsSmsClick takes over a changed character limit and opens the page again.
        int id = GatewayId();
        LoadGateways();
        luWebsSms->setCurrentIndex(luWebsSms->findData(id));
        luWebsSmsClick();
    });
    ApplyMessageLooks(this, edDestinatario);
    UtilSistema::AttachFocusHighlight(this);
    connect(BtnSelecDestinatario, &QPushButton::clicked, this, [this] {
        std::string name, mobile;
        if (hooks_.SelectRecipient && hooks_.SelectRecipient(name, mobile)) SetRecipient(name, mobile);
        if (!edTelefono->text().trimmed().isEmpty()) mMensaje->setFocus();
        else edTelefono->setFocus();
    });
    // The hook is looked up when the action runs, and the standard file dialog stands in when none
    // is set.
    auto choose = [this] { return hooks_.ChooseFile ? hooks_.ChooseFile : TChooseFile(RunMessageFileDialog); };
    connect(AccLeerFich, &QAction::triggered, this, [this, choose] { LoadSmsMessage(*mMensaje, choose()); });
    connect(AccGrabarFich, &QAction::triggered, this, [this, choose] { SaveSmsMessage(*mMensaje, choose()); });
    connect(edTelefono, &QLineEdit::textChanged, this, [this] { UpdateCounter(); });
    // maxLength_ is read at each change, so the limit of the gateway chosen last applies to
    // further typing.
    connect(mMensaje, &QPlainTextEdit::textChanged, this, [this] {
        CutToLength(*mMensaje, maxLength_);
        UpdateCounter();
    });
    OnShow = [this] { FormShow(); };
}

TFormEnviarSmsWeb::~TFormEnviarSmsWeb() = default;

// The button for choosing a recipient is enabled only while the name is blank and a hook exists to
// do the choosing. A recipient passed in by the caller, or one already chosen, therefore switches
// it off.
void TFormEnviarSmsWeb::SetRecipient(const std::string& name, const std::string& mobile) {
    edDestinatario->setText(Q(name));
    BtnSelecDestinatario->setEnabled(Q(name).trimmed().isEmpty() && static_cast<bool>(hooks_.SelectRecipient));
    edTelefono->setText(Q(mobile));
}

// Both boxes are filled from the same rows and carry IdRegistro as item data, so an id found in
// one can be selected in the other. Filling leaves the first item current here, so callers set the
// selection themselves afterwards.
void TFormEnviarSmsWeb::LoadGateways() {
    luWebsSms->clear();
    if (gateways_.Active())
        for (gateways_.First(); !gateways_.Eof(); gateways_.Next())
            luWebsSms->addItem(Q(Text(gateways_, "sNombre")), gateways_.FieldByName("IdRegistro")->AsInteger());
    Nav->LoadGateways();
}

int TFormEnviarSmsWeb::GatewayId() const {
    return luWebsSms->currentIndex() < 0 ? 0 : luWebsSms->currentData().toInt();
}

// The list is rebuilt at each showing, and the gateway used last is selected by its id. If that
// one is gone, findData gives -1 and the focus goes to the gateway box. With a gateway, the focus
// goes to the message when a recipient name is known, otherwise to the phone number. The message
// is emptied after the limit has been set, and the counter then starts from the full limit.
void TFormEnviarSmsWeb::FormShow() {
    LoadGateways();
    if (luWebsSms->count() == 0) {
        luWebsSms->setCurrentIndex(-1);
        maxLength_ = DefaultGatewayCharacters;
    } else {
        luWebsSms->setCurrentIndex(luWebsSms->findData(Comun::Options().WebSmsLastGateway.Get()));
    }
    luWebsSmsClick();
    if (luWebsSms->currentIndex() < 0) luWebsSms->setFocus();
    else if (!edDestinatario->text().trimmed().isEmpty()) mMensaje->setFocus();
    else edTelefono->setFocus();
    mMensaje->clear();
    UpdateCounter();
}

// The limit is read from the table's current row, so LocateId has to succeed first. A text typed
// under a larger limit is cut at once to the new one. Without a selected gateway the old limit
// stays and only the counter is refreshed.
void TFormEnviarSmsWeb::luWebsSmsClick() {
    int id = GatewayId();
    if (luWebsSms->currentIndex() >= 0 && LocateId(gateways_, id)) {
        maxLength_ = gateways_.FieldByName("NumaxCar")->AsInteger();
        CutToLength(*mMensaje, maxLength_);
        // The page loads in the hidden window, ready when it is shown.
        Nav->SelectGateway(id);
    }
    UpdateCounter();
}

// With a limit of 120 and 45 characters typed the label shows 75; a text longer than the limit
// shows 0, not a negative number. Sending needs a gateway, a number and a message, and blanks
// alone do not count as either of the last two.
void TFormEnviarSmsWeb::UpdateCounter() {
    LblNumCarPtes->setText(QString::number(std::max(0, maxLength_ - static_cast<int>(mMensaje->toPlainText().size()))));
    BtnAceptar->setEnabled(luWebsSms->currentIndex() >= 0 && !edTelefono->text().trimmed().isEmpty() &&
                           !mMensaje->toPlainText().trimmed().isEmpty());
}

// luWebsSmsClick has already selected this gateway in Nav, so ShowForMessage normally finds the
// same id and shows the page without loading it a second time. The choice is remembered for the
// next FormShow.
void TFormEnviarSmsWeb::BtnAceptarClick() {
    Comun::Options().WebSmsLastGateway = GatewayId();
    Nav->ShowForMessage(GatewayId(), edTelefono->text().toStdString(), mMensaje->toPlainText().toStdString());
}

// Runs modally and returns when the dialog closes. A call made while one is showing does nothing.
// The table is opened only if it was closed, and only then closed again, so a caller's open table
// stays open.
void ShowSmsByWebDialog(const std::string& name, const std::string& mobile, TDataSet& gateways,
                        const TSmsPhoneHooks& hooks) {
    if (gShown != nullptr) return;
    bool opened = !gateways.Active();
    if (opened) gateways.Open();
    auto form = MakeForm<TFormEnviarSmsWeb>(gateways, hooks);
    form->SetRecipient(name, mobile);
    gShown = form.get();
    // Its destructor does the cleaning up, so the flag is reset and the table closed even if the
    // modal run throws. Being declared after the form, it runs before the form is destroyed.
    struct TClear {
        TDataSet& Data;
        bool Opened;
        ~TClear() {
            gShown = nullptr;
            if (Opened) Data.Close();
        }
    } clear{gateways, opened};
    ui::CurrentDialogs().ExecModal(*form);
}

// --- The list window ----------------------------------------------------------------------------------

TFormWebsSms::TFormWebsSms(TDataSet& gateways, QWidget* owner) : tFormBase(owner), gateways_(gateways) {
    setObjectName(QStringLiteral("FormWebsSms"));
    HelpContext = kListHelpContext;
    setWindowTitle(QStringLiteral("Servidores de mensajes SMS en Internet"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(
        QStringLiteral("Cette base de données contient les adresses des serveurs de messagerie SMS sur Internet."), this);
    info->setObjectName(QStringLiteral("LblInfo"));
    layout->addWidget(info);
    auto* bar = new QToolBar(this);
    AccEditar = Action(this, "AccEditar", QStringLiteral("E&ditar"), QKeySequence(Qt::Key_Return));
    AccCrear = Action(this, "AccCrear", QStringLiteral("&Nuevo"), QKeySequence(Qt::Key_Insert));
    AccBorrar = Action(this, "AccBorrar", QStringLiteral("&Eliminar"), QKeySequence(Qt::Key_Delete));
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("&Cerrar"), QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccEditar, AccCrear, AccBorrar, AccCerrar}) bar->addAction(action);
    layout->addWidget(bar);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    Grid = new TDBGrid(splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The password never shows; numbers stand as their fields align them.
    Grid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        // The address is the memo's text (the table's own copy for grids
        // when it has one).
        if (field == nullptr && column == 2) {
            const TField* web = gateways_.FindField("mWeb");
            return role == Qt::DisplayRole && web != nullptr ? QVariant(Q(web->AsString())) : QVariant();
        }
        if (field == nullptr) return {};
        if (role == Qt::TextAlignmentRole) {
            const TAlignment alignment = field->Alignment();
            return int((alignment == taRightJustify ? Qt::AlignRight
                        : alignment == taCenter     ? Qt::AlignHCenter
                                                    : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        }
        if (role != Qt::DisplayRole) return {};
        // One star whatever the password's length, so the length does not show either; a gateway
        // without a password shows nothing. The index 4 depends on the order of the column list
        // set further down.
        if (column == 4) return field->AsString().empty() ? QString() : QStringLiteral("*");
        return Q(field->DisplayText());
    });
    Grid->setMinimumHeight(78);
    mNotas = new QPlainTextEdit(splitter);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    mNotas->setReadOnly(true);
    layout->addWidget(splitter, 1);
    LblNumReg = new QLabel(this);
    LblNumReg->setObjectName(QStringLiteral("LblNumReg"));
    layout->addWidget(LblNumReg);

    // The handlers go in before the table is opened, so that opening it already runs Refresh. The
    // label, actions and notes that Refresh writes to must therefore exist by this point.
    AttachTableEvents();
    opened_ = !gateways_.Active();
    if (opened_) gateways_.Open();
    // The columns are titled with their fields' display labels; the address
    // column shows the memo's text under the memo's label.
    std::vector<TDBGrid::TColumn> columns;
    // The cell reader refers to these columns by position: index 2 is the address and index 4 the
    // password. Inserting or moving a name here means changing those numbers as well.
    for (const char* name : {"sNombre", "NumMensajes", "sWeb", "sUsuario", "sPassword", "NumaxCar"})
        columns.push_back({name, FieldTitle(gateways_, std::string_view(name) == "sWeb" ? "mWeb" : name)});
    Grid->SetColumns(std::move(columns));
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(&gateways_);
    Grid->SetDataSource(source_.get());
    connect(Grid->DataModel(), &grid::TDataSetTableModel::RowsRebuilt, this, [this] { Refresh(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { RunEditor(1); });
    connect(AccEditar, &QAction::triggered, this, [this] { RunEditor(1); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(2); });
    connect(AccBorrar, &QAction::triggered, this, [this] { RunEditor(3); });
    connect(AccCerrar, &QAction::triggered, this, [this] { reject(); });
    // Size, state and the notes' height are remembered with the window
    // positions.
    OnShow = [this, splitter] {
        const TOptionRecord& options = Comun::Options();
        if (options.chbParamVentanas && options.WebSmsSaved.Get() == kSaved)
            UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().WebSmsGrid), Grid);
        if (!options.chbPosicionVentanas || options.WebSmsSaved.Get() == 0) return;
        // The width is tested because OnClose sets the saved mark even when window positions are
        // not remembered; the mark alone does not prove that a size was stored.
        if (options.WebSmsPlacement.Width.Get() > 0)
            resize(options.WebSmsPlacement.Width.Get(), options.WebSmsPlacement.Height.Get());
        if (options.WebSmsPlacement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        // The notes get their old height and the grid the rest, but at least 78: a splitter of 300
        // with notes of 100 gives 200 and 100, with notes of 250 it asks for 78 and 250.
        if (int notes = options.WebSmsInfoHeight.Get(); notes > 0)
            splitter->setSizes({std::max(78, splitter->height() - notes), notes});
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        UtilSistema::SaveGridLayout(Grid, UtilSistema::LayoutOf(options.WebSmsGrid));
        options.WebSmsSaved = kSaved;
        if (!options.chbPosicionVentanas) return;
        // The size is stored only from a window that is not maximised, so the earlier normal size
        // survives a maximised closing.
        if (!isMaximized()) {
            options.WebSmsPlacement.Width = width();
            options.WebSmsPlacement.Height = height();
        }
        options.WebSmsPlacement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
        options.WebSmsInfoHeight = static_cast<std::uint16_t>(std::max(0, mNotas->height()));
    };
    Refresh();
}

// The grid lets go of source_ first, because that member is destroyed before the base class
// deletes the grid. The events are given back before the table closes, so closing calls nothing in
// this window. A table that was already open when the window was created stays open.
TFormWebsSms::~TFormWebsSms() {
    Grid->SetDataSource(nullptr);
    DetachTableEvents();
    if (opened_ && gateways_.Active()) gateways_.Close();
}

// Each event keeps its former handler in a member and gets a new one that calls the former first
// and then Refresh. The new handler refers to that member and to this window, so neither may go
// away before DetachTableEvents has run.
void TFormWebsSms::AttachTableEvents() {
    auto join = [this](TDataSetNotifyEvent& event, std::function<void(TDataSet*)>& kept) {
        kept = event;
        event = [this, &kept](TDataSet* data) {
            if (kept) kept(data);
            Refresh();
        };
    };
    join(gateways_.AfterOpen, afterOpen_);
    join(gateways_.AfterPost, afterPost_);
    join(gateways_.AfterDelete, afterDelete_);
    join(gateways_.AfterScroll, afterScroll_);
}

// Puts the kept handlers back over whatever is set now. Anything that hooks the same events while
// this window is open must therefore unhook itself before the window is destroyed.
void TFormWebsSms::DetachTableEvents() {
    gateways_.AfterOpen = std::move(afterOpen_);
    gateways_.AfterPost = std::move(afterPost_);
    gateways_.AfterDelete = std::move(afterDelete_);
    gateways_.AfterScroll = std::move(afterScroll_);
}

// Runs after each scroll of the table, which is how the notes follow the current row. It must only
// read: moving the cursor here would raise the scroll event again.
void TFormWebsSms::Refresh() {
    const bool rows = gateways_.Active() && !gateways_.IsEmpty();
    LblNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(gateways_.Active() ? gateways_.RecordCount() : 0));
    AccEditar->setEnabled(rows);
    AccBorrar->setEnabled(rows);
    mNotas->setPlainText(rows ? Q(Text(gateways_, "mNotas")) : QString());
}

namespace {

// A deletion asks first only when the options say so.
bool ConfirmDeleteByOption(const std::string& name) {
    return !Comun::Options().chbConfirmarBorrar || UtilSistema::ConfirmDeleteRecord(name);
}

}  // namespace

// Mode 1 edits, 2 adds and 3 deletes. Only adding is possible without a current row. With
// chbVerRegBorrar off, a deletion skips the editor and removes the row here; with it on, the
// editor shows the row first and deletes it when accepted.
void TFormWebsSms::RunEditor(int mode) {
    if (mode != 2 && (!gateways_.Active() || gateways_.IsEmpty())) return;
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) {
        if (ConfirmDeleteByOption(Text(gateways_, "sNombre"))) gateways_.Delete();
        Refresh();
        return;
    }
    auto editor = MakeForm<TFormEditarWebsSms>(gateways_, mode, this);
    ui::CurrentDialogs().ExecModal(*editor);
    Refresh();
}

void ShowSmsGatewaysWindow(TDataSet& gateways) {
    auto form = MakeForm<TFormWebsSms>(gateways);
    ui::CurrentDialogs().ExecModal(*form);
}

// --- The editor ---------------------------------------------------------------------------------------

TFormEditarWebsSms::TFormEditarWebsSms(TDataSet& gateways, int mode, QWidget* owner)
    : tFormBase(owner), gateways_(gateways), mode_(mode) {
    setObjectName(QStringLiteral("FormEditarWebsSms"));
    HelpContext = kEditorHelpContext;
    setWindowTitle(mode == 1 ? QStringLiteral("Éditer serveur SMS")
                   : mode == 2 ? QStringLiteral("Ajouter serveur SMS")
                               : QStringLiteral("Supprimer serveur SMS"));
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(
        QStringLiteral("Saisissez les données nécessaires pour accéder au serveur de messagerie SMS sur Internet."), this);
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* form = new QFormLayout;
    edNombre = new QLineEdit(this);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    mWeb = new QPlainTextEdit(this);
    mWeb->setObjectName(QStringLiteral("mWeb"));
    mWeb->setMaximumHeight(60);
    edUsuario = new QLineEdit(this);
    edUsuario->setObjectName(QStringLiteral("edUsuario"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edNumaxCar = new QLineEdit(this);
    edNumaxCar->setObjectName(QStringLiteral("edNumaxCar"));
    edNumaxCar->setMaxLength(4);
    edNumaxCar->setValidator(new QIntValidator(0, 9999, edNumaxCar));
    mNotas = new QPlainTextEdit(this);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    form->addRow(Caption(this, "LblNombre", QStringLiteral("&Nombre:"), edNombre), edNombre);
    form->addRow(Caption(this, "LblWeb", QStringLiteral("&Dirección:"), mWeb), mWeb);
    form->addRow(Caption(this, "LblUsuario", QStringLiteral("&Usuario:"), edUsuario), edUsuario);
    form->addRow(Caption(this, "LblPassword", QStringLiteral("&Password:"), edPassword), edPassword);
    form->addRow(Caption(this, "LblNumaxCar", QStringLiteral("&Caracteres:"), edNumaxCar), edNumaxCar);
    form->addRow(Caption(this, "LblNotas", QStringLiteral("N&otas:"), mNotas), mNotas);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", mode == 3 ? QStringLiteral("&Supprimer") : QStringLiteral("&Valider"));
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // A new gateway starts from defaults. The other modes copy the table's current row, so the
    // caller must have placed the cursor on it before creating the editor.
    if (mode == 2) {
        mWeb->setPlainText(Q(kNewAddress));
        edNumaxCar->setText(QString::number(DefaultGatewayCharacters));
    } else {
        edNombre->setText(Q(Text(gateways_, "sNombre")));
        mWeb->setPlainText(Q(Text(gateways_, "mWeb")));
        edUsuario->setText(Q(Text(gateways_, "sUsuario")));
        edPassword->setText(Q(Text(gateways_, "sPassword")));
        edNumaxCar->setText(Q(Text(gateways_, "NumaxCar")));
        mNotas->setPlainText(Q(Text(gateways_, "mNotas")));
    }
    if (mode == 3)
        for (QWidget* w : std::initializer_list<QWidget*>{edNombre, edUsuario, edPassword, edNumaxCar}) w->setEnabled(false);
    // Read-only rather than disabled, so that long addresses and notes can still be scrolled
    // before deleting.
    if (mode == 3) {
        mWeb->setReadOnly(true);
        mNotas->setReadOnly(true);
    }
    // Taken once the fields are filled, so the defaults of a new gateway are not a change, and
    // closing an untouched form asks nothing.
    original_ = (edNombre->text() + mWeb->toPlainText() + edUsuario->text() + edPassword->text() + edNumaxCar->text() +
                 mNotas->toPlainText())
                    .toStdString();
    auto update = [this] { BtnAceptar->setEnabled(CanSave()); };
    // The notes are not connected, because CanSave does not depend on them.
    for (QLineEdit* edit : {edNombre, edUsuario, edPassword, edNumaxCar}) connect(edit, &QLineEdit::textChanged, this, update);
    connect(mWeb, &QPlainTextEdit::textChanged, this, update);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    OnCloseQuery = [this](bool& canClose) {
        // The question comes last, so it is put only for unsaved edits; a saved form, a deletion
        // or an unchanged form closes without it.
        canClose = saved_ || mode_ == 3 || !Changed() || UtilSistema::ConfirmCancelChanges();
    };
    // While the editor is open the character count is not right-aligned.
    if (TField* count = gateways_.FindField("NumaxCar")) {
        // The alignment belongs to the table's field, which the list's grid also reads, so the old
        // value is kept for the destructor to restore.
        countAlignment_ = count->Alignment();
        count->SetAlignment(taLeftJustify);
    }
    update();
}

TFormEditarWebsSms::~TFormEditarWebsSms() {
    // A negative value means that no alignment was taken and there is nothing to restore. The
    // field is looked up again by name instead of being held as a pointer.
    if (TField* count = countAlignment_ >= 0 ? gateways_.FindField("NumaxCar") : nullptr)
        count->SetAlignment(static_cast<TAlignment>(countAlignment_));
}

bool TFormEditarWebsSms::Changed() const {
    return (edNombre->text() + mWeb->toPlainText() + edUsuario->text() + edPassword->text() + edNumaxCar->text() +
            mNotas->toPlainText())
               .toStdString() != original_;
}

// A deletion can always be accepted. Otherwise name, address and character limit must be filled,
// and the address must differ from the bare starting text; user name, password and notes may stay
// empty.
bool TFormEditarWebsSms::CanSave() const {
    if (mode_ == 3) return true;
    QString web = mWeb->toPlainText().trimmed();
    return !edNombre->text().trimmed().isEmpty() && !web.isEmpty() && web != Q(kNewAddress) &&
           !edNumaxCar->text().trimmed().isEmpty();
}

void TFormEditarWebsSms::Accept() {
    if (!CanSave()) return;
    if (mode_ == 3) {
        // Declining the question leaves the editor open with the row untouched.
        if (!ConfirmDeleteByOption(edNombre->text().toStdString())) return;
        gateways_.Delete();
        saved_ = true;
        accept();
        return;
    }
    // If setting a field or posting throws, Cancel takes the table out of its edit or insert
    // state, and the exception goes on to the caller while the editor stays open and unsaved.
    try {
        if (mode_ == 2) {
            gateways_.Append();
            // Only a new row starts its message count at 0; editing leaves the count alone.
            gateways_.FieldByName("NumMensajes")->SetAsInteger(0);
        } else {
            gateways_.Edit();
        }
        // Name and address lose surrounding blanks, while user name, password and notes are stored
        // exactly as typed.
        gateways_.FieldByName("sNombre")->SetAsString(edNombre->text().trimmed().toStdString());
        gateways_.FieldByName("mWeb")->SetAsString(mWeb->toPlainText().trimmed().toStdString());
        gateways_.FieldByName("sUsuario")->SetAsString(edUsuario->text().toStdString());
        gateways_.FieldByName("sPassword")->SetAsString(edPassword->text().toStdString());
        gateways_.FieldByName("NumaxCar")->SetAsInteger(edNumaxCar->text().toInt());
        gateways_.FieldByName("mNotas")->SetAsString(mNotas->toPlainText().toStdString());
        gateways_.Post();
    } catch (...) {
        gateways_.Cancel();
        throw;
    }
    // Set before accept() so that OnCloseQuery, if it is asked, does not treat the stored texts as
    // unsaved changes.
    saved_ = true;
    accept();
}

}  // namespace vesora::comms
