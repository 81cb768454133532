// The embedded-document window.
#include "shell/form_icono_ole.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/os/shell.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace IconoOle;
using ui::Q;
using ui::S;

namespace {

constexpr const char* kInfo =
    "Utilisez les boutons de cette fenêtre pour éditer, insérer ou supprimer le document. Si vous modifiez le "
    "document, vous devrez confirmer pour sauvegarder les modifications en fermant cette fenêtre.";

// The caption goes through fromUtf8 because it may hold accents, as in "Hoja de cálculo Excel".
// The parent owns the action, so the window's raw Acc pointers need no deletion of their own.
QAction* NewAction(QObject* parent, const char* name, const char* caption) {
    auto* action = new QAction(QString::fromUtf8(caption), parent);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

}  // namespace

// UpdateOleActions stays empty here, which is why ShowRecordObject tests it before calling. Shell
// is kept as a plain pointer, so the shell must outlive every window that gets these services.
TOleServices ProgramOleServices(os::TShell& shell) {
    TOleServices services;
    services.Shell = &shell;
    // The folder is asked for each time Edit makes a copy, not once when the services are built.
    services.TempRoot = [] { return Constantes::GetTempFolder(); };
    services.ChooseFile = []() -> std::string {
        QFileDialog dialog(nullptr, QString::fromUtf8("Incorporer un document"));
        dialog.setObjectName(QStringLiteral("DlgInsertarObjeto"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Both a cancelled dialog and an accepted one without a file give "", which InsertOther
        // takes as nothing chosen.
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return "";
        return S(dialog.selectedFiles().front());
    };
    return services;
}

// Builds the embedded look: toolbar and information panel exist but stay hidden until MakeModal
// shows them. The children are plain pointers owned through their Qt parents. The actions come
// first because the toolbar, both menus and the connections all share them, so UpdateActions
// enables or disables a command in one place for every button and menu entry.
TFormIconoOle::TFormIconoOle(TOleServices services, QWidget* owner)
    : tFormBase(owner), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormIconoOle"));
    HelpContext = kHelpContext;
    setWindowTitle(QString::fromUtf8("Editar documento incrustado en"));
    // Qt::Widget takes away the window frame so the form can sit inside another window; MakeModal
    // later replaces these flags with a dialog's.
    setWindowFlags(Qt::Widget);

    AccEditar = NewAction(this, "AccEditar", "Editar documento");
    AccEliminar = NewAction(this, "AccEliminar", "Eliminar documento");
    AccSalir = NewAction(this, "AccSalir", "Cerrar la ventana");
    AccInsertar = NewAction(this, "AccInsertar", "Incrustar documento");
    AccInsertarWord = NewAction(this, "AccInsertarWord", "Documento Word");
    AccInsertarExcel = NewAction(this, "AccInsertarExcel", "Hoja de cálculo Excel");
    AccInsertarOtro = NewAction(this, "AccInsertarOtro", "Otro documento");

    tbPrincipal = new QToolBar(this);
    tbPrincipal->setObjectName(QStringLiteral("tbPrincipal"));
    tbPrincipal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edDescripcion = new QLineEdit(tbPrincipal);
    edDescripcion->setObjectName(QStringLiteral("edDescripcion"));
    edDescripcion->setReadOnly(true);
    tbPrincipal->addWidget(edDescripcion);
    BtnEditar = new QToolButton(tbPrincipal);
    BtnEditar->setObjectName(QStringLiteral("BtnEditar"));
    BtnEditar->setDefaultAction(AccEditar);
    tbPrincipal->addWidget(BtnEditar);
    PopupInsertar = new QMenu(this);
    PopupInsertar->setObjectName(QStringLiteral("PopupInsertar"));
    PopupInsertar->addActions({AccInsertarWord, AccInsertarExcel, AccInsertarOtro});
    BtnInsertar = new QToolButton(tbPrincipal);
    BtnInsertar->setObjectName(QStringLiteral("BtnInsertar"));
    BtnInsertar->setDefaultAction(AccInsertar);
    BtnInsertar->setMenu(PopupInsertar);
    // The arrow drops the menu down by itself. The button's main part triggers AccInsertar, whose
    // handler calls showMenu, so both halves open the same list.
    BtnInsertar->setPopupMode(QToolButton::MenuButtonPopup);
    tbPrincipal->addWidget(BtnInsertar);
    tbPrincipal->addAction(AccEliminar);
    tbPrincipal->addAction(AccSalir);
    tbPrincipal->hide();

    PanelOle = new QFrame(this);
    PanelOle->setObjectName(QStringLiteral("PanelOle"));
    Olecontainer = new QLabel(PanelOle);
    Olecontainer->setObjectName(QStringLiteral("Olecontainer"));
    Olecontainer->setAlignment(Qt::AlignCenter);
    // The label has no signal for a mouse release or a double click, so eventFilter watches it for
    // both.
    Olecontainer->installEventFilter(this);
    auto* oleLayout = new QVBoxLayout(PanelOle);
    oleLayout->setContentsMargins(0, 0, 0, 0);
    oleLayout->addWidget(Olecontainer);

    PanelInfoExt = new QFrame(this);
    PanelInfoExt->setObjectName(QStringLiteral("PanelInfoExt"));
    PanelInfo = new QFrame(PanelInfoExt);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setFrameShape(QFrame::StyledPanel);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setText(QString::fromUtf8(kInfo));
    (new QVBoxLayout(PanelInfo))->addWidget(LblInfo);
    (new QVBoxLayout(PanelInfoExt))->addWidget(PanelInfo);
    PanelInfoExt->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbPrincipal);
    layout->addWidget(PanelInfoExt);
    // The stretch of 1 gives all spare height to the document; the toolbar and the information
    // panel keep their natural height.
    layout->addWidget(PanelOle, 1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(AccEditar);
    PopupMenu->setDefaultAction(AccEditar);
    // The same PopupInsertar hangs under the toolbar button and here as a submenu, so the three
    // insert entries exist once.
    QAction* OpcInsertar = PopupMenu->addMenu(PopupInsertar);
    OpcInsertar->setObjectName(QStringLiteral("OpcInsertar"));
    OpcInsertar->setText(QString::fromUtf8("Incrustar documento"));
    PopupMenu->addAction(AccEliminar);
    PopupMenu->addAction(AccSalir);
    AccSalir->setShortcut(QKeySequence(Qt::Key_Escape));
    // A shortcut works only through a visible widget that holds its action. Adding AccSalir to the
    // window itself keeps Escape working whatever the state of the toolbar and the pop-up menu.
    addAction(AccSalir);

    connect(AccEditar, &QAction::triggered, this, [this] { Edit(); });
    connect(AccEliminar, &QAction::triggered, this, [this] { Delete(); });
    connect(AccSalir, &QAction::triggered, this, [this] { close(); });
    connect(AccInsertar, &QAction::triggered, this, [this] { BtnInsertar->showMenu(); });
    connect(AccInsertarWord, &QAction::triggered, this, [this] { InsertNew(okWord); });
    connect(AccInsertarExcel, &QAction::triggered, this, [this] { InsertNew(okExcel); });
    connect(AccInsertarOtro, &QAction::triggered, this, [this] { InsertOther(); });
    // No dataset is set yet, so this leaves the insert actions enabled, and editing and deleting
    // disabled.
    UpdateActions();
}

TFormIconoOle::~TFormIconoOle() = default;

// Call it before the window is shown, because changing window flags hides a visible widget, and
// before LoadRecordObject, because ShowObject reads modal_ to choose between icon and text. The
// flag also turns on double-click editing and the questions asked on closing.
void TFormIconoOle::MakeModal(const std::string& caption) {
    modal_ = true;
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(Q(caption));
    setMinimumSize(575, 250);
    PanelInfoExt->show();
    tbPrincipal->show();
    // Only the window paints its toolbar with the gradient: embedded in a
    // module window, the toolbar stays hidden and is left to that window's painter.
    UtilSistema::AttachToolbarGradient(tbPrincipal, false);
    PanelOle->setContentsMargins(4, 4, 4, 4);
    // The pop-up menu is connected only here; in embedded use a right click on the document is
    // left to the surrounding window.
    Olecontainer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Olecontainer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(Olecontainer->mapToGlobal(at)); });
}

void TFormIconoOle::ShowRecordObject(TDataSet* dataSet, const std::string& blobFieldName, QLabel* sizeLabel) {
    LoadRecordObject(dataSet, blobFieldName);
    if (sizeLabel != nullptr) {
        const bool held = container_.HasObject();
        if (held) {
            TField* field = dataSet->FindField(blobFieldName);
            // The label measures the field's stored value and falls back on the container's size
            // when the field is not found. The division drops the remainder: 2560 bytes show as 2
            // Ko and 1000 bytes as 0 Ko.
            const std::size_t size = field != nullptr ? field->AsString().size() : container_.Size();
            sizeLabel->setText(Q(Format("Taille : %d Ko", static_cast<int>(size / 1024))));
        }
        sizeLabel->setVisible(held);
    }
    // This runs whether or not a document is held, so the common commands also follow a move to a
    // record without one.
    if (services_.UpdateOleActions) services_.UpdateOleActions(dataSet);
}

// Remembers the dataset and field even when nothing can be read from them. The container is
// refilled only from an open dataset whose controls are enabled; otherwise it keeps what it held,
// and only the actions are brought up to date. A null or absent field loads as no document.
void TFormIconoOle::LoadRecordObject(TDataSet* dataSet, const std::string& blobFieldName) {
    DataSet = dataSet;
    BlobFieldName = blobFieldName;
    if (!blobFieldName.empty() && dataSet != nullptr && dataSet->Active() && !dataSet->ControlsDisabled()) {
        TField* field = dataSet->FindField(blobFieldName);
        if (field != nullptr && !field->IsNull())
            container_.Load(field->AsString());
        else
            container_.Load(std::nullopt);
        // The temporary copy belongs to the document shown before. If it stayed, the next
        // TakeBackCopy could put that document's bytes into the one just loaded.
        copy_.reset();
        ShowObject();
    }
    UpdateActions();
}

// Draws what the container holds: nothing, a byte count for data that is not a readable document,
// or the document by its type. The type is worked out from both file name and contents, so a
// misleading extension alone does not decide it.
void TFormIconoOle::ShowObject() {
    Olecontainer->clear();
    switch (container_.Held()) {
        case THeld::None: return;
        case THeld::Foreign:
            Olecontainer->setText(Q(Format("Document incorporé (%d octets)", static_cast<int>(container_.Size()))));
            return;
        case THeld::Document: break;
    }
    const QMimeType type =
        QMimeDatabase().mimeTypeForFileNameAndData(Q(container_.Document().FileName),
                                                   QByteArray::fromStdString(container_.Document().Bytes));
    // The type's own icon is tried first, then its generic one. A desktop theme may have neither,
    // and the test below then falls back on the file name and type, which the modal window shows
    // in any case.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    Olecontainer->setToolTip(type.comment());
    if (!icon.isNull() && !modal_)
        Olecontainer->setPixmap(icon.pixmap(48, 48));
    else
        Olecontainer->setText(Q(container_.Document().FileName) + QStringLiteral("\n") + type.comment());
}

// Sets the state for "no open dataset" first and narrows it afterwards. With an open dataset,
// inserting and deleting exclude each other: a record holds one document, so it must be deleted
// before another goes in.
void TFormIconoOle::UpdateActions() {
    AccInsertar->setEnabled(true);
    AccInsertarWord->setEnabled(true);
    AccInsertarExcel->setEnabled(true);
    AccInsertarOtro->setEnabled(true);
    AccEditar->setEnabled(false);
    AccEliminar->setEnabled(false);
    AccSalir->setEnabled(true);
    if (DataSet != nullptr && DataSet->Active()) {
        const bool held = container_.HasObject();
        for (QAction* insert : {AccInsertar, AccInsertarWord, AccInsertarExcel, AccInsertarOtro})
            insert->setEnabled(!held);
        // Data this window cannot read is only kept or deleted.
        AccEditar->setEnabled(container_.Held() == THeld::Document);
        AccEliminar->setEnabled(held);
    }
}

// Writes the document to a temporary file and hands that to the desktop. It does not wait for the
// other program; the changes are collected later by TakeBackCopy.
void TFormIconoOle::Edit() {
    if (container_.Held() != THeld::Document) return;
    // Editing again replaces copy_, and with it the earlier file. Whatever was saved there is
    // brought into the container first, so the new copy starts from the latest contents.
    TakeBackCopy();
    try {
        copy_ = std::make_unique<TOleTempCopy>(services_.TempRoot ? services_.TempRoot() : Constantes::GetTempFolder(),
                                               container_.Document());
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkError);
        return;
    }
    if (services_.Shell != nullptr)
        services_.Shell->Open(S(QUrl::fromLocalFile(Q(copy_->Path())).toString(QUrl::FullyEncoded)), "", "");
    UpdateActions();
    // The window cannot see what the other program does, so opening the document already counts as
    // a change and makes closing ask. A copy that could not be made returns earlier and leaves the
    // flag alone.
    Modified = true;
}

// Moves the temporary file's new bytes into the container; when ChangedBytes gives nothing, the
// container stays as it is. The copy itself is kept, so this can run several times while the
// document is open elsewhere.
void TFormIconoOle::TakeBackCopy() {
    if (!copy_) return;
    if (std::optional<std::string> bytes = copy_->ChangedBytes()) container_.ReplaceBytes(std::move(*bytes));
}

void TFormIconoOle::Delete() {
    if (!container_.HasObject()) return;
    if (!Avisos::AskQuestion("", "Désirez-vous supprimer le document actuel ?", true, Avisos::mkConfirmation,
                             Avisos::bsYesNo))
        return;
    // The copy goes before the object. Were it kept, TakeBackCopy on closing could still find
    // changed bytes for a document that was just deleted.
    copy_.reset();
    container_.DestroyObject();
    ShowObject();
    UpdateActions();
    Modified = true;
}

// Embeds a chosen file and opens it at once. A file that cannot be inserted shows its error, after
// which the display and actions are still refreshed to match the container.
void TFormIconoOle::InsertOther() {
    if (container_.HasObject()) return;
    const std::string path = services_.ChooseFile ? services_.ChooseFile() : std::string();
    if (!path.empty()) {
        try {
            UtilSistema::THourglass busy;
            container_.InsertFile(path);
        } catch (const std::exception& e) {
            Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkError);
        }
        ShowObject();
        if (container_.HasObject()) Edit();
    }
    UpdateActions();
    Modified = container_.HasObject();
}

void TFormIconoOle::InsertNew(TOleKind kind) {
    if (container_.HasObject()) return;
    {
        // The inner block ends the hourglass before Edit starts the other program or shows an
        // error.
        UtilSistema::THourglass busy;
        container_.CreateEmpty(kind);
    }
    ShowObject();
    Edit();
    UpdateActions();
    Modified = container_.HasObject();
}

void TFormIconoOle::changeEvent(QEvent* event) {
    tFormBase::changeEvent(event);
    // The start action waits for the window to become active, so it runs over a window already on
    // screen and inside its modal loop.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && StartAction != 0) RunStartAction();
}

void TFormIconoOle::RunStartAction() {
    const std::uint8_t action = StartAction;
    // Cleared before anything is triggered: a question or file dialog takes the activation away
    // and gives it back, and that second activation would otherwise run the action again.
    StartAction = 0;
    repaint();
    // Action 1 falls to the default and just shows the document. For 3, StartKind 1 and 2 create a
    // new document and any other value asks for a file; the insert methods check for themselves
    // that the record is still empty.
    switch (action) {
        case 2: AccEditar->trigger(); break;
        case 3:
            (StartKind == 1 ? AccInsertarWord : StartKind == 2 ? AccInsertarExcel : AccInsertarOtro)->trigger();
            break;
        case 4: AccEliminar->trigger(); break;
        default: break;
    }
}

bool TFormIconoOle::eventFilter(QObject* watched, QEvent* event) {
    // A click on the document may have changed it in its program.
    if (watched == Olecontainer && event->type() == QEvent::MouseButtonRelease) Modified = true;
    // Only the modal window edits on a double click. Neither test consumes the event, so the label
    // and the base still receive it.
    if (watched == Olecontainer && event->type() == QEvent::MouseButtonDblClick && modal_ && AccEditar->isEnabled())
        AccEditar->trigger();
    return tFormBase::eventFilter(watched, event);
}

// Gives Accepted to keep the changes, Rejected to drop them and -1 to leave the window open. An
// unmodified document is Rejected without a question, so ShowOleDocument writes nothing for it.
int TFormIconoOle::CloseAnswer() {
    if (!Modified) return QDialog::Rejected;
    // The copy is read back before the question so that the size in it, and the value saved
    // afterwards, include what the other program wrote.
    TakeBackCopy();
    const std::string question = Format(
        "Taille de l'objet en octets : %d\r\rDésirez-vous conserver les modifications effectuées sur ce document ?",
        static_cast<int>(container_.Size()));
    if (Avisos::AskQuestion("", question, false, Avisos::mkConfirmation, Avisos::bsYesNo)) return QDialog::Accepted;
    if (Avisos::AskQuestion("", "Désirez-vous continuer en éditant le document ?", false, Avisos::mkConfirmation,
                            Avisos::bsYesNo))
        return -1;
    return QDialog::Rejected;
}

// The single way out of the modal window: closeEvent leads here too, so the title bar, Escape and
// the close command ask the same questions. Embedded, or while already closing, it goes straight
// to the base.
void TFormIconoOle::reject() {
    if (!modal_ || closing_) {
        tFormBase::reject();
        return;
    }
    const int answer = CloseAnswer();
    if (answer < 0) return;
    // Ending the dialog can bring Qt back into reject or closeEvent. The flag sends those nested
    // calls to the base, so the user is not asked twice.
    closing_ = true;
    if (Comun::Options().chbPosicionVentanas) {
        TFormPlacement& placement = Comun::Options().OleDocumentPlacement;
        placement.State = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        // Width and height are kept only in the normal state, so a maximised window does not
        // overwrite the size it should return to.
        if (placement.State == 0) {
            placement.Width = width();
            placement.Height = height();
        }
    }
    done(answer);
    closing_ = false;
}

void TFormIconoOle::closeEvent(QCloseEvent* event) {
    if (modal_ && !closing_) {
        // The event is refused because reject decides: when the user goes on editing the window
        // must stay, and otherwise done() ends the dialog itself with the answer.
        event->ignore();
        reject();
        return;
    }
    tFormBase::closeEvent(event);
}

namespace IconoOle {

void ShowOleDocument(int action, int kind, TDataSource* source, bool& accepted, const std::string& titleField,
                     const std::string& blobFieldName, TOleServices services) {
    // Set first so that every early return, including a missing or closed dataset, reports that
    // nothing was kept.
    accepted = false;
    TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
    if (dataSet == nullptr || !dataSet->Active()) return;
    auto window = MakeForm<TFormIconoOle>(std::move(services));
    window->MakeModal(S(window->windowTitle()) + " \"" + ModuleName(GetModuleIdOfDataSet(dataSet)) + "\"");
    window->StartAction = static_cast<std::uint8_t>(action);
    window->StartKind = static_cast<std::uint8_t>(kind);
    window->LoadRecordObject(dataSet, blobFieldName);
    if (TField* title = dataSet->FindField(titleField)) window->edDescripcion->setText(Q(title->AsString()));
    const TFormPlacement& placement = Comun::Options().OleDocumentPlacement;
    // A placement never stored has width and height 0 and is skipped, leaving the window's own
    // size. State 1, minimised, is not restored, since a modal window should open in view.
    if (Comun::Options().chbPosicionVentanas && placement.Width + placement.Height > 0) {
        window->resize(placement.Width, placement.Height);
        if (placement.State == 2) window->setWindowState(Qt::WindowMaximized);
    }
    if (ui::CurrentDialogs().ExecModal(*window) != QDialog::Accepted) return;
    accepted = true;
    UtilSistema::THourglass busy;
    try {
        // A record already being edited or inserted is used as it stands. Only a browsed one is
        // put into edit mode, which must happen before the field is changed.
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert) dataSet->Edit();
        TField* field = dataSet->FieldByName(blobFieldName);
        // The window object is still needed here, although it is closed, because the document
        // lives in its container. No value means the document was deleted, and the field becomes
        // null.
        if (const std::optional<std::string> value = window->Container().FieldValue())
            field->SetAsString(*value);
        else
            field->Clear();
        dataSet->Post();
    } catch (...) {
        // The state is tested because Edit itself may have failed, leaving nothing to cancel. The
        // error then goes on to the caller.
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) dataSet->Cancel();
        throw;
    }
}

}  // namespace IconoOle

}  // namespace vesora
