// The protected web pages tool.
#include "shell/form_passwords.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QWindow>

#include "data/data_module.h"
#include "engine/components/query_component.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "foundation/shell_utils.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"

namespace vesora {

using namespace PaginasProtegidas;
using ui::Q;
using ui::S;

namespace {

// FormClose writes this value along with the layout options. LoadLayout takes the stored layout
// only when it finds it, so options that were never saved cannot pass for choices.
constexpr std::uint8_t kSavedMarker = 255;
constexpr const char* kAccessCaption = "Accès aux Pages web protégées";
// The narrowest a list of contacts or pages gets.
constexpr int kListWidth = 150;

// The parent owns the action. Captions and hints go through UTF-8 because they carry accented
// letters.
QAction* NewAction(QObject* parent, const char* name, const char* caption, const char* hint = nullptr) {
    auto* action = new QAction(QString::fromUtf8(caption), parent);
    action->setObjectName(QString::fromUtf8(name));
    if (hint != nullptr) action->setToolTip(QString::fromUtf8(hint));
    return action;
}

// With a group, checking one action unchecks the others, as a QActionGroup is exclusive by
// default. Without one, the action is a toggle of its own.
QAction* NewChoice(QMenu* menu, QActionGroup* group, const char* name, const char* caption) {
    QAction* action = NewAction(menu, name, caption);
    action->setCheckable(true);
    if (group != nullptr) group->addAction(action);
    menu->addAction(action);
    return action;
}

QFrame* NewPanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromUtf8(name));
    return panel;
}

}  // namespace

// Ties the tool to the running program. The data module and the shell are kept by reference or
// pointer, so both must outlive the returned services. Now is not set here and keeps its default.
TWebPagesServices ProgramWebPagesServices(TFormModuloDatos& dataModule, os::TShell& shell) {
    TWebPagesServices services;
    services.Shell = &shell;
    services.AskAccessCode = [] {
        return Password::AskAccessCode(kAccessCaption, Comun::GetPasswordToken(), GetPasswordKey(), false, 2);
    };
    services.ReadContacts = [&dataModule] {
        std::vector<TProtectedContact> contacts;
        // The module's query serves only to learn the session and database names. Reading through
        // a second query leaves the module's own cursor and filters alone. When module 2 has no
        // TVdbQuery, the list comes back empty without an error.
        auto* source = dynamic_cast<TVdbQuery*>(dataModule.GetModuleQuery(2));
        if (source == nullptr) return contacts;
        TVdbQuery query(nullptr);
        query.SetSessionName(source->SessionName());
        query.SetDatabaseName(source->DatabaseName());
        TStringList sql;
        // Only contacts with something in mPasswords are read, sorted by name. The combo keeps
        // this order, since a position in it is also an index into contacts_.
        for (const char* line : {"select IdRegistro, Nombre, mPasswords", "into \"\\memory\\BdEnlaces\"",
                                 "from BdDirecc", "where mPasswords <> NULL", "order by Nombre"})
            sql.Add(line);
        query.SetSQL(&sql);
        // An exception from here on is not caught in this function; LoadContacts catches it and
        // shows its text.
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            contacts.push_back({query.FieldByName("IdRegistro")->AsInteger(), query.FieldByName("Nombre")->AsString(),
                                query.FieldByName("mPasswords")->AsString()});
        query.Close();
        return contacts;
    };
    return services;
}

// Builds the window without loading or showing it; LoadContacts does both. grace_ reads
// services_.Now from the member because the parameter has already been moved from, so services_
// must stay declared before grace_ in the class.
TFormPasswords::TFormPasswords(TWebPagesServices services, QWidget* mainWindow)
    : tFormBase(nullptr), services_(std::move(services)), mainWindow_(mainWindow), grace_(services_.Now) {
    setObjectName(QStringLiteral("FormPasswords"));
    HelpContext = kHelpContext;
    setWindowTitle(Q(Format("Pages web protégées - %s", Versiones::GetProgramTitle().c_str())));
    // Starting limits only: LoadLayout lifts them and ArrangeLayout sets new ones from the
    // measured controls.
    setMaximumHeight(295);
    setMinimumSize(325, 63);

    PanelForm = NewPanel(this, "PanelForm");
    PanelCombos = NewPanel(PanelForm, "PanelCombos");
    PanelCombos->setMinimumWidth(312);
    tbCombos = new QToolBar(PanelCombos);
    tbCombos->setObjectName(QStringLiteral("tbCombos"));
    cbNombre = new QComboBox(tbCombos);
    cbNombre->setObjectName(QStringLiteral("cbNombre"));
    cbNombre->setMinimumWidth(150);
    cbEnlace = new QComboBox(tbCombos);
    cbEnlace->setObjectName(QStringLiteral("cbEnlace"));
    cbEnlace->setMinimumWidth(150);
    tbCombos->addWidget(cbNombre);
    BtnSepCombos = tbCombos->addSeparator();
    tbCombos->addWidget(cbEnlace);
    auto* combosLayout = new QHBoxLayout(PanelCombos);
    combosLayout->setContentsMargins(0, 0, 0, 0);
    combosLayout->addWidget(tbCombos);

    PanelBotones = NewPanel(PanelForm, "PanelBotones");
    tbBotones = new QToolBar(PanelBotones);
    tbBotones->setObjectName(QStringLiteral("tbBotones"));
    AccEnlace = NewAction(this, "AccEnlace", "&Enlace", "Visitar la página web");
    AccUsuario = NewAction(this, "AccUsuario", "&Usuario", "Copiar el usuario al portapapeles");
    AccClave1 = NewAction(this, "AccClave1", "Clave &1", "Copiar la clave 1 al portapapeles");
    AccClave2 = NewAction(this, "AccClave2", "Clave &2", "Copiar la clave 2 al portapapeles");
    AccCerrar = NewAction(this, "AccCerrar", "&Cerrar", "Cerrar la ventana");
    AccCerrar->setShortcut(QKeySequence(Qt::Key_Escape));
    // Adding the action to the window itself keeps Escape working whatever happens to the toolbar.
    addAction(AccCerrar);
    tbBotones->addAction(AccEnlace);
    tbBotones->addSeparator();
    tbBotones->addAction(AccUsuario);
    tbBotones->addAction(AccClave1);
    tbBotones->addAction(AccClave2);
    tbBotones->addSeparator();
    tbBotones->addAction(AccCerrar);
    const std::pair<QAction*, const char*> buttons[] = {
        {AccEnlace, "BtnEnlace"}, {AccUsuario, "BtnUsuario"}, {AccClave1, "BtnClave1"},
        {AccClave2, "BtnClave2"}, {AccCerrar, "BtnCerrar"}};
    // widgetForAction returns the button the toolbar made for an action, so this must come after
    // the actions were added; before that it would be null.
    for (const auto& [action, name] : buttons) tbBotones->widgetForAction(action)->setObjectName(name);
    auto* buttonsLayout = new QHBoxLayout(PanelBotones);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addWidget(tbBotones);

    rows_ = new QBoxLayout(QBoxLayout::LeftToRight, PanelForm);
    rows_->setContentsMargins(1, 1, 1, 1);
    rows_->setSpacing(0);
    // The stretch of 1 gives spare width to the lists, while the buttons keep their own size.
    rows_->addWidget(PanelCombos, 1);
    rows_->addWidget(PanelBotones, 0);
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(PanelForm);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // Each of the three layout pairs has its own group, so a choice in one pair leaves the others
    // as they are.
    auto* rowsGroup = new QActionGroup(this);
    OpcUnaFila = NewChoice(PopupMenu, rowsGroup, "OpcUnaFila", "Controles en una sola fila");
    OpcDosFilas = NewChoice(PopupMenu, rowsGroup, "OpcDosFilas", "Controles en dos filas");
    PopupMenu->addSeparator();
    auto* textGroup = new QActionGroup(this);
    OpcConTexto = NewChoice(PopupMenu, textGroup, "OpcConTexto", "Botones con texto");
    OpcSinTexto = NewChoice(PopupMenu, textGroup, "OpcSinTexto", "Botones sin texto");
    PopupMenu->addSeparator();
    auto* titleGroup = new QActionGroup(this);
    OpcConTitulo = NewChoice(PopupMenu, titleGroup, "OpcConTitulo", "Ventana con título");
    OpcSinTitulo = NewChoice(PopupMenu, titleGroup, "OpcSinTitulo", "Ventana sin título");
    PopupMenu->addSeparator();
    // These two belong to no group and can both be on. They are read when a page is visited, so
    // changing them needs no new layout.
    OpcVisitarWeb = NewChoice(PopupMenu, nullptr, "OpcVisitarWeb", "Visitar el enlace automáticamente");
    OpcCopiarUsuario = NewChoice(PopupMenu, nullptr, "OpcCopiarUsuario", "Copiar el usuario al visitar el enlace");
    PopupMenu->addSeparator();
    Restaurarvalorespordefecto1 = NewAction(PopupMenu, "Restaurarvalorespordefecto1", "Restaurar valores por defecto");
    PopupMenu->addAction(Restaurarvalorespordefecto1);

    // triggered comes from the user and not from setChecked, so LoadLayout can set all the checks
    // without starting ArrangeLayout each time.
    for (QAction* layout : {OpcUnaFila, OpcDosFilas, OpcConTexto, OpcSinTexto, OpcConTitulo, OpcSinTitulo})
        connect(layout, &QAction::triggered, this, [this] { ArrangeLayout(); });
    connect(Restaurarvalorespordefecto1, &QAction::triggered, this, [this] {
        // LoadLayout changes the window flags, which hides the window; ArrangeLayout has to follow
        // to size it and show it again.
        LoadLayout(true);
        ArrangeLayout();
    });
    // currentIndexChanged also fires when code changes the selection, activated only when the user
    // chooses. Filling the lists therefore updates the buttons but never opens a page by itself.
    connect(cbNombre, &QComboBox::currentIndexChanged, this, [this] { ContactChosen(); });
    connect(cbEnlace, &QComboBox::currentIndexChanged, this, [this] { PageChosen(); });
    connect(cbNombre, &QComboBox::activated, this, [this] { VisitIfAutomatic(); });
    connect(cbEnlace, &QComboBox::activated, this, [this] { VisitIfAutomatic(); });
    cbNombre->installEventFilter(this);
    cbEnlace->installEventFilter(this);
    connect(AccEnlace, &QAction::triggered, this, [this] { Visit(); });
    connect(AccUsuario, &QAction::triggered, this, [this] { Copy(pcUser); });
    connect(AccClave1, &QAction::triggered, this, [this] { Copy(pcPassword1); });
    connect(AccClave2, &QAction::triggered, this, [this] { Copy(pcPassword2); });
    connect(AccCerrar, &QAction::triggered, this, [this] { close(); });
    // With nothing selected this clears the cells and sets the buttons for an empty page.
    PageChosen();
}

bool TFormPasswords::OneRow() const { return OpcUnaFila->isChecked(); }

// Reads the contacts again, rebuilds both lists and, where it can, returns to the contact and page
// that were selected. If the window is hidden it is also laid out and shown. A failed read shows
// the error and leaves the lists empty.
void TFormPasswords::LoadContacts() {
    int rememberedId = 0;
    const std::string rememberedPage = S(cbEnlace->currentText());
    // The id is kept rather than the position, because the new list may be ordered differently.
    // The index is valid only while loaded_ says the combo and contacts_ match.
    if (loaded_ && cbNombre->currentIndex() >= 0)
        rememberedId = contacts_[std::size_t(cbNombre->currentIndex())].IdRegistro;
    // Stays false if the read throws, which leaves the name list disabled further down.
    loaded_ = false;
    contacts_.clear();
    try {
        contacts_ = services_.ReadContacts ? services_.ReadContacts() : std::vector<TProtectedContact>{};
        loaded_ = true;
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkError);
    }
    cbNombre->setToolTip(ui::ToDisplayText(
        S(windowTitle()) + "\r\r" +
        Format("Nombre de contacts avec page web protégée : %d", static_cast<int>(contacts_.size()))));
    if (!isVisible()) grace_.Grant();  // opening the tool counts as an access
    {
        // Without the blocker the first addItem would select index 0 and run ContactChosen while
        // the list is still being filled.
        const QSignalBlocker quiet(cbNombre);
        cbNombre->clear();
        for (const TProtectedContact& contact : contacts_) cbNombre->addItem(Q(contact.Nombre));
        cbNombre->setCurrentIndex(-1);
    }
    cbNombre->setEnabled(loaded_);
    {
        const QSignalBlocker quiet(cbEnlace);
        cbEnlace->clear();
    }
    // The blocked signals updated nothing, so the cells and buttons of the former page are cleared
    // here.
    PageChosen();
    if (rememberedId != 0) {
        for (std::size_t i = 0; i < contacts_.size(); ++i) {
            if (contacts_[i].IdRegistro != rememberedId) continue;
            cbNombre->setCurrentIndex(static_cast<int>(i));  // runs ContactChosen
            // ContactChosen has already selected the contact's first page. The remembered page is
            // found by its text, and if it is gone the first one stays. A contact that moved from
            // position 2 to 4 is thus still found, with its page.
            const int page = cbEnlace->findText(Q(rememberedPage));
            if (page >= 0) cbEnlace->setCurrentIndex(page);
            PageChosen();
            break;
        }
    }
    // Placement and layout are read only when the tool opens; reloading a visible window leaves it
    // where the user put it.
    if (!isVisible()) {
        LoadLayout(false);
        ArrangeLayout();
    }
}

// Empties the window of contact data while it stays open. loaded_ is left false, so the next
// activation reads the contacts again through changeEvent. A hidden window or one already emptied
// is left alone.
void TFormPasswords::CloseData() {
    if (!isVisible() || !loaded_) return;
    loaded_ = false;
    contacts_.clear();
    // The blockers last to the end of the method, so clearing the lists does not run the selection
    // handlers halfway through.
    const QSignalBlocker quietName(cbNombre), quietPage(cbEnlace);
    cbNombre->clear();
    cbEnlace->clear();
    cbNombre->setEnabled(false);
    cbEnlace->setEnabled(false);
    cells_.clear();
    PageChosen();
}

void TFormPasswords::ContactChosen() {
    {
        const QSignalBlocker quiet(cbEnlace);
        cbEnlace->clear();
        const int index = cbNombre->currentIndex();
        // The index is -1 when no contact is selected, and the page list then stays empty. The row
        // travels with each item as its data, and PageChosen reads that instead of the position in
        // the list.
        if (index >= 0 && std::size_t(index) < contacts_.size())
            for (const TPageItem& item : PageItems(contacts_[std::size_t(index)].Passwords))
                cbEnlace->addItem(Q(item.Text), item.Row);
        // Selecting the first page raises no signal here, so PageChosen is called once, at the
        // end, with the list complete.
        cbEnlace->setCurrentIndex(cbEnlace->count() > 0 ? 0 : -1);
    }
    cbEnlace->setToolTip(Q(Format("Nombre de pages web protégées : %d", cbEnlace->count())));
    PageChosen();
}

// The one place that fills cells_, which Visit and Copy read, and that sets the buttons to match.
// It must run after any change of selection made with signals blocked, or the buttons would act on
// the former page.
void TFormPasswords::PageChosen() {
    cells_.clear();
    const int contact = cbNombre->currentIndex();
    if (cbEnlace->currentIndex() >= 0 && contact >= 0 && std::size_t(contact) < contacts_.size())
        cells_ = PageCells(contacts_[std::size_t(contact)].Passwords, cbEnlace->currentData().toInt());
    cbEnlace->setEnabled(cbEnlace->count() > 0);
    const TPageButtons buttons = ButtonsFor(cells_);
    AccEnlace->setEnabled(buttons.Link);
    AccUsuario->setEnabled(buttons.User);
    AccClave1->setEnabled(buttons.Password1);
    AccClave2->setEnabled(buttons.Password2);
    AccEnlace->setToolTip(ui::ToDisplayText(buttons.LinkHint));
}

// Opens the current link in the browser and, if so chosen, copies the user name too.
void TFormPasswords::Visit() {
    if (cells_.size() <= std::size_t(pcLink) || cells_[pcLink].empty()) return;
    // Stored before the address is checked, so VisitIfAutomatic does not repeat the warning for
    // the same unusable link.
    lastVisited_ = cells_[pcLink];
    const std::optional<std::string> address = WebAddressOf(lastVisited_);
    if (!address) {
        Avisos::ShowMessageBox("", "Le lien \"" + lastVisited_ + "\" n'est pas une adresse web.", Avisos::mkWarning);
        return;
    }
    if (services_.Shell != nullptr) UtilSistema::ShellOpen(*services_.Shell, *address);
    // Copy may ask for the access code here, after the page has been opened; a refusal affects
    // only the clipboard.
    if (OpcCopiarUsuario->isChecked() && AccUsuario->isEnabled()) Copy(pcUser);
}

// An empty or absent cell ends the method before any question, so the user is not asked for a code
// with nothing to copy.
void TFormPasswords::Copy(TPageCell cell) {
    if (cells_.size() <= std::size_t(cell) || cells_[cell].empty()) return;
    const TOptionRecord& options = Comun::Options();
    // Confirm decides from the two options and the time of the last access, which LoadContacts
    // grants on opening. When it returns false the clipboard keeps its content.
    if (!grace_.Confirm(options.chbPasswordPasswords, options.edMinutosClavePasswords, services_.AskAccessCode))
        return;
    QApplication::clipboard()->setText(Q(cells_[cell]));
    // The browser must be able to take the paste: the main window steps back.
    if (mainWindow_ != nullptr && mainWindow_->isVisible()) mainWindow_->lower();
}

void TFormPasswords::VisitIfAutomatic() {
    // A link equal to the last one visited is not opened again, so choosing an item and then
    // pressing Enter on it opens one page. The link button calls Visit directly and can repeat it.
    if (AccEnlace->isEnabled() && OpcVisitarWeb->isChecked() && cells_[pcLink] != lastVisited_) Visit();
}

// Enter on either list closes its popup and visits the page if that option is on. Returning true
// keeps the key from the combo, and other events go on to the base class.
bool TFormPasswords::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == cbNombre || watched == cbEnlace) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QComboBox*>(watched)->hidePopup();
            VisitIfAutomatic();
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

void TFormPasswords::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    // Each showing starts afresh, so a link visited before can open automatically again. This
    // includes the show at the end of ArrangeLayout.
    lastVisited_.clear();
    cbNombre->setFocus();
}

// This reloads the data after CloseData: the window is still visible with loaded_ false, and
// becoming active brings the contacts back.
void TFormPasswords::changeEvent(QEvent* event) {
    tFormBase::changeEvent(event);
    // A tool window shares its owner's activation: the main window coming
    // back once this one closed must not open it again.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow() && !loaded_) LoadContacts();
}

void TFormPasswords::mousePressEvent(QMouseEvent* event) {
    // A window without a title is moved by dragging its body.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        // The window system carries out the move from here, so the press goes no further. Other
        // buttons, and a window without a native handle, get the usual handling.
        windowHandle()->startSystemMove();
        return;
    }
    tFormBase::mousePressEvent(event);
}

void TFormPasswords::contextMenuEvent(QContextMenuEvent* event) { PopupMenu->popup(event->globalPos()); }

// FormClose runs first so that position and size are read before the base class handles the close.
void TFormPasswords::closeEvent(QCloseEvent* event) {
    FormClose();
    tFormBase::closeEvent(event);
}

// Resets the window, then sets the menu checks from the defaults or the stored options. Changing
// the flags hides a visible window and no control is arranged here, so ArrangeLayout must follow.
// With defaults true, the stored layout and placement are both ignored and the window stays at the
// top left.
void TFormPasswords::LoadLayout(bool defaults) {
    sizeRestored_ = false;
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    move(0, 0);
    ui::Screens& screens = ui::CurrentScreens();
    // Measured after the move to 0, 0, so the default of one or two rows depends on the monitor at
    // that corner and not on where the window was.
    const QRect monitor = screens.MonitorOf(frameGeometry());
    bool oneRow = OneRowByDefault(monitor.width()), texts = true, title = true, visit = false, copyUser = false;
    TOptionRecord& options = Comun::Options();
    const bool saved = options.WebPagesSaved == kSavedMarker;
    // The stored layout needs both the user's option to keep window parameters and the marker left
    // by an earlier FormClose.
    if (!defaults && options.chbParamVentanas && saved) {
        oneRow = options.WebPagesOneRow;
        texts = options.WebPagesButtonTexts;
        title = options.WebPagesTitle;
        visit = options.WebPagesVisitLink;
        copyUser = options.WebPagesCopyUser;
    }
    OpcUnaFila->setChecked(oneRow);
    OpcDosFilas->setChecked(!oneRow);
    OpcConTexto->setChecked(texts);
    OpcSinTexto->setChecked(!texts);
    OpcConTitulo->setChecked(title);
    OpcSinTitulo->setChecked(!title);
    OpcVisitarWeb->setChecked(visit);
    OpcCopiarUsuario->setChecked(copyUser);
    if (defaults) return;
    const TFormPlacement& placement = options.WebPagesPlacement;
    // A width and height that add up to 0 mean no placement was stored, and the window then stays
    // at 0, 0.
    if (options.chbPosicionVentanas && placement.Width + placement.Height > 0) {
        // The stored size belongs to the stored layout. Without that layout only the position is
        // restored, and ArrangeLayout works out a size for the controls.
        const bool withParameters = options.chbParamVentanas && saved;
        if (withParameters) {
            setGeometry(placement.Left, placement.Top, placement.Width, placement.Height);
            sizeRestored_ = true;
        } else {
            move(placement.Left, placement.Top);
        }
        // 2 is the value FormClose writes for a maximized window.
        if (placement.State == 2) setWindowState(Qt::WindowMaximized);
    }
}

// Turns the menu checks into the real window: frame, button style, rows, limits and list widths.
// It measures the controls with the lists at their narrowest, derives the minimum size, and then
// shares out the spare width.
void TFormPasswords::ArrangeLayout() {
    const bool title = OpcConTitulo->isChecked();
    const bool wasVisible = isVisible();
    // Taken before the flags change, so the window can be put back in the same place at the end.
    const QRect place = geometry();
    Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (!title) flags |= Qt::FramelessWindowHint;
    // Setting the flags hides the window, so it is done only when they differ.
    if (windowFlags() != flags) setWindowFlags(flags);
    PanelForm->setFrameShape(title ? QFrame::NoFrame : QFrame::Box);
    PanelForm->setLineWidth(1);
    tbBotones->setToolButtonStyle(OpcConTexto->isChecked() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);

    const bool oneRow = OneRow();
    rows_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The toolbars measured whole, in the form's own style and with the
    // lists at their narrowest, so that nothing goes behind their overflow
    // arrows.
    ensurePolished();
    cbNombre->setFixedWidth(kListWidth);
    cbEnlace->setFixedWidth(kListWidth);
    const int combosWidth = std::max(PanelCombos->minimumWidth(), tbCombos->sizeHint().width());
    // What the toolbar needs besides the two lists, such as its separator and margins. A
    // combosWidth of 330 leaves 330 - 300 = 30.
    const int combosExtra = combosWidth - 2 * kListWidth;
    rows_->activate();
    const int combosHeight = PanelCombos->sizeHint().height();
    const int buttonsHeight = PanelBotones->sizeHint().height();
    const int buttonsWidth = tbBotones->sizeHint().width();
    const int monitorWidth = ui::CurrentScreens().MonitorOf(frameGeometry()).width();
    // The limits of the former layout go first; a fixed height meant for one row would otherwise
    // hold when changing to two.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    int height = 0, minimumWidth = 0;
    if (oneRow) {
        // The 2 covers the margin of 1 pixel that rows_ has above and below.
        height = std::max(combosHeight, buttonsHeight) + 2;
        minimumWidth = combosWidth + buttonsWidth + 10;
        // A single row may grow to the width of the monitor. Taking the larger value keeps the
        // maximum from falling below the minimum on a narrow screen.
        setMaximumWidth(std::max(monitorWidth, minimumWidth));
    } else {
        height = combosHeight + buttonsHeight + 2;
        minimumWidth = std::max(combosWidth, buttonsWidth) + 10;
    }
    setMinimumWidth(minimumWidth);
    setFixedHeight(height);
    // A width restored from the options, like the current one, is kept when
    // it leaves room for the controls.
    const int width = std::max(place.width(), minimumWidth);
    sizeRestored_ = false;
    setGeometry(place.x(), place.y(), width, height);
    // The two lists share the room the combo toolbar has.
    const int room = width - 10 - (oneRow ? buttonsWidth : 0) - combosExtra;
    // In one row, a width of 700 with 250 of buttons and 30 extra leaves 700 - 10 - 250 - 30 =
    // 410, or 205 for each list. At the minimum width the room for one row is exactly 300, so each
    // list gets its 150.
    const int share = std::max(kListWidth, room / 2);
    cbNombre->setFixedWidth(share);
    cbEnlace->setFixedWidth(share);
    // Covers both a window that was hidden on entry and one hidden by the change of flags.
    if (!wasVisible || !isVisible()) show();
}

// Stores placement and layout in the options for the next LoadLayout. The layout choices are
// always written, the placement only when the option to keep window positions is on.
void TFormPasswords::FormClose() {
    loaded_ = false;
    TOptionRecord& options = Comun::Options();
    if (options.chbPosicionVentanas) {
        TFormPlacement& placement = options.WebPagesPlacement;
        placement.State = isMaximized() ? 2 : 0;
        // A maximized or minimized window leaves the stored bounds as they were. Closed maximized
        // after 600 by 40, it keeps 600 by 40 with State 2, so LoadLayout can restore those bounds
        // and then maximize.
        if (!isMaximized() && !isMinimized()) {
            placement.Left = x();
            placement.Top = y();
            placement.Width = width();
            placement.Height = height();
        }
        placement.Valid = true;
    }
    options.WebPagesOneRow = OpcUnaFila->isChecked();
    options.WebPagesButtonTexts = OpcConTexto->isChecked();
    options.WebPagesTitle = OpcConTitulo->isChecked();
    options.WebPagesVisitLink = OpcVisitarWeb->isChecked();
    options.WebPagesCopyUser = OpcCopiarUsuario->isChecked();
    options.WebPagesSaved = kSavedMarker;
    if (restoreMainWindow_ && mainWindow_ != nullptr) {
        // Cleared before posting, so one request brings the main window back once and later
        // closings leave it alone.
        restoreMainWindow_ = false;
        PostAppMessage(mainWindow_, WM::kRestoreFromTray, 1);
    }
}

}  // namespace vesora
