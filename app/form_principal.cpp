// The main window: its components, its first show, the post-start-up
// handler, its messages and the module windows in its client area.
#include "app/form_principal.h"
#include "shell/form_mdi.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/edit_pictures.h"
#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "controls/locate_record.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/reminders/form_presentar_aviso.h"
#include "platform/db/dataset.h"
#include "platform/os/date_time.h"
#include "platform/os/exceptions.h"
#include "foundation/date_texts.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/form_reloj.h"
#include "app/form_splash.h"
#include "app/application_events.h"
#include "app/main_actions.h"
#include "shell/main_images.h"
#include "app/program_host.h"

namespace vesora {

namespace {

// Dynamic property holding a module's number. CreateModuleWindow sets it on the module widget
// itself, not on the QMdiSubWindow around it, and ModuleSubWindows, SubWindowOf and
// ActiveChildModule read it back. A widget without the property reads as 0, the value
// ActiveChildModule also returns for "no module".
constexpr const char* kModuleProperty = "Modulo";
constexpr int kPanelWidth = 170;
constexpr int kLocateRecordHelpContext = 2475;

// Today as a date serial, from the program's clock.
double TodaySerial() {
    // The time of day is dropped before encoding, so two calls on the same day give the same
    // number. ReviewPendingItems relies on that when it compares the stored review day with == and
    // then stores this value.
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day);
}

// The design caption and name of a new menu.
QMenu* MakeMenu(QWidget* parent, const char* name, std::map<std::string, QMenu*>& menus) {
    // One name serves three times: it looks up the caption, becomes the object name and is the key
    // under which Menu() finds the menu later. The menu is created but not shown anywhere yet; the
    // caller still has to add it to its parent with addMenu. A second menu with the same name
    // would replace the first in the map.
    auto* menu = new QMenu(ui::Q(MainMenuCaption(name)), parent);
    menu->setObjectName(name);
    menus[name] = menu;
    return menu;
}

QLabel* StatusPanel(QWidget* parent, const char* name) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setContentsMargins(4, 1, 4, 1);
    return panel;
}

// The text field the edit commands act on: the focused one, or the field of
// a focused list one may type in. Elsewhere (a grid, a button) they have
// nothing to act on.
QWidget* EditTarget(QWidget* focus) {
    // An editable combo box keeps the keyboard focus itself, as its inner line edit uses it as
    // focus proxy, so the field has to be fetched from the combo. A combo without a line edit
    // falls through to the tests below and ends as nullptr.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr)
        return combo->lineEdit();
    if (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr ||
        qobject_cast<QPlainTextEdit*>(focus) != nullptr)
        return focus;
    return nullptr;
}

// The active module window's own "Rechercher la suite", which the main
// window's follows.
QAction* ActiveRepeatSearch(const QMdiArea& area) {
    // Each step may be missing: no active window, or a widget that is not a tFormMdi. Both give
    // nullptr, which FillFocusState and UpdateFocusCommands take as "no repeat command to follow".
    const QMdiSubWindow* active = area.activeSubWindow();
    auto* window = active != nullptr ? qobject_cast<tFormMdi*>(active->widget()) : nullptr;
    return window != nullptr ? window->ModuleCommand("AccRepBuscar") : nullptr;
}

// All false is also the answer for "no text field": with a null target none of the casts in
// EditOffer match and the defaults are returned.
struct TEditOffer {
    bool Cut = false, Copy = false, Paste = false;
};

// What the edit commands can do in a text field: cut or copy its selection
// (a hidden password's never), paste the clipboard's text where one may type.
TEditOffer EditOffer(QWidget* target) {
    TEditOffer offer;
    // Cutting needs a selection and a writable field, copying just the selection, pasting just a
    // writable field and something to paste. For selected text in a read-only field this gives
    // Copy true, Cut false and Paste false.
    const auto fill = [&offer](bool selection, bool readOnly, bool canPaste) {
        offer.Copy = selection;
        offer.Cut = selection && !readOnly;
        offer.Paste = !readOnly && canPaste;
    };
    // The clipboard is not queried when there is no field to paste into. The result counts for
    // QLineEdit, which has no canPaste() of its own; the two multi-line editors answer for
    // themselves.
    const bool clipboardText = target != nullptr && !QApplication::clipboard()->text().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(target))
        fill(line->hasSelectedText() && line->echoMode() == QLineEdit::Normal, line->isReadOnly(), clipboardText);
    else if (auto* text = qobject_cast<QTextEdit*>(target))
        fill(text->textCursor().hasSelection(), text->isReadOnly(), text->canPaste());
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        fill(plain->textCursor().hasSelection(), plain->isReadOnly(), plain->canPaste());
    return offer;
}

}  // namespace

// --- Creation ---------------------------------------------------------------------------------------------

TFormPrincipal::TFormPrincipal(TShellParts& parts, QWidget* owner)
    : tFormBase(owner), parts_(parts), opener_(*this) {
    // The order of construction matters. The actions come first because menus, toolbar and
    // navigation groups fetch them by name and use the result unchecked. MdiArea must exist before
    // the first BindAction, which recomputes the command states from it. FormCreate comes last
    // because it needs the finished menus, tabs and bindings.
    setObjectName("FormPrincipal");
    setWindowTitle("Vesora");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    fSinPosicion = true;
    HelpContext = kHelpContext;
    LocalizarRegistro::HelpContext() = kLocateRecordHelpContext;
    // Module windows are children inside this window, so window() of their controls is the main
    // window too and ActiveHelpTopic decides between module and program help. A control of a
    // separate dialog is asked for its own topic directly.
    Help.TopicOfKey = [this](QWidget* widget) {
        return widget->window() == this ? ActiveHelpTopic(widget) : help::HelpTopicOf(widget);
    };
    Help.InstallKeyFilter();
    setWindowIcon(ProgramIcon());
    TShellImages& images = ShellImages();

    // The actions.
    for (const TMainActionDef& def : MainActionDefs()) {
        auto* action = new QAction(ui::Q(def.Caption), this);
        action->setObjectName(def.Name);
        action->setToolTip(ui::Q(def.Hint));
        action->setStatusTip(ui::Q(def.Hint));
        if (*def.Shortcut) action->setShortcut(QKeySequence(def.Shortcut));
        action->setProperty("HelpContext", def.HelpContext);
        // A negative number means the command has no picture. The icon then carries several sizes,
        // and Qt picks the fitting one for the menu or the toolbar; a list without this picture is
        // simply skipped.
        if (def.Image >= 0) {
            // Menus take the small picture, the toolbar the 32 or 24 pixel one.
            QIcon icon = images.ilVentanasMenu.Icon(def.Image);
            for (const ui::ImageList* list : {&images.ilVentanas24, &images.ilVentanas32})
                if (const QPixmap picture = list->Image(def.Image); !picture.isNull()) icon.addPixmap(picture);
            action->setIcon(icon);
        }
        // An action starts both disabled and unavailable. ApplyActionStates enables it when it is
        // marked available and MainCommands::Enabled agrees, so a command that nobody binds stays
        // grey whatever the program's state.
        action->setEnabled(false);
        actions_[def.Name] = action;
        available_[def.Name] = false;
    }
    // The SMS commands show the common editing pictures.
    Action("AccEnviarSms")->setIcon(EditIcon(epSms));
    Action("AccEnviarSmsWeb")->setIcon(EditIcon(epSmsWeb));
    // The module buttons are grouped: at most one is down.
    auto* moduleButtons = new QActionGroup(this);
    // The optional form of exclusion allows no button to be down at all, which is the normal state
    // when no module is open. It also lets a click release the pressed button; the checked state
    // has already flipped when triggered arrives, which is why CheckModuleCommand puts it right if
    // it refuses the click.
    moduleButtons->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int module = kFirstModule; module <= kLastModule; ++module) {
        Action(ModuleActionName(module))->setCheckable(true);
        moduleButtons->addAction(Action(ModuleActionName(module)));
        const int number = module;
        connect(Action(ModuleActionName(module)), &QAction::triggered, this, [this, number] {
            CheckModuleCommand(number);
        });
        // Module commands are connected here rather than through BindAction, so their availability
        // has to be set by hand: a module can be opened if a factory for its window was supplied
        // in parts_.ModuleWindows.
        available_[ModuleActionName(module)] = parts_.ModuleWindows.count(module) > 0;
    }

    // The main menu.
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    QMenu* file = MakeMenu(MainMenu, "OpcFicheros", menus_);
    QMenu* connection = MakeMenu(file, "OpcConexionRed", menus_);
    connection->addAction(Action("AccConectarRed"));
    connection->addAction(Action("AccDesconectarRed"));
    file->addMenu(connection);
    connection->menuAction()->setVisible(false);
    QMenu* modules = MakeMenu(file, "OpcFunciones", menus_);
    for (int module = kFirstModule; module <= kLastModule; ++module) modules->addAction(Action(ModuleActionName(module)));
    file->addMenu(modules);
    QMenu* newRecord = MakeMenu(file, "OpcNuevoRegistro", menus_);
    // The count starts at 2 because module 1 has no new-record entry here. The tray submenu filled
    // in FormCreate starts at the same number, so both lists stay alike.
    for (int module = 2; module <= kLastModule; ++module) newRecord->addAction(Action(NewRecordActionName(module)));
    file->addMenu(newRecord);
    file->addSeparator();
    file->addAction(Action("AccConfigImpresora"));
    file->addSeparator();
    file->addAction(Action("AccSalir"));
    MainMenu->addMenu(file);

    QMenu* edit = MakeMenu(MainMenu, "Edit1", menus_);
    for (const char* name : {"AccBuscar", "AccRepBuscar", "AccLocalizar"}) edit->addAction(Action(name));
    edit->addSeparator();
    for (const char* name : {"AccCut", "AccCopy", "AccPaste"}) edit->addAction(Action(name));
    MainMenu->addMenu(edit);

    QMenu* view = MakeMenu(MainMenu, "Ver1", menus_);
    const char* toggles[] = {"OpcVerBotonera", "OpcVerNavegacion", "OpcVerModulosAbiertos", "OpcVerBarraEstado"};
    // The tag is the position in the toggles array plus one and is what OnClick_MenuVer receives,
    // so reordering the array changes what each entry switches. These items keep the enabled state
    // they are created with: ApplyActionStates skips names beginning with "OpcVer".
    for (int tag = 1; tag <= 4; ++tag) {
        auto* item = new QAction(ui::Q(MainMenuCaption(toggles[tag - 1])), this);
        item->setObjectName(toggles[tag - 1]);
        item->setCheckable(true);
        item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, [this, tag](bool checked) { OnClick_MenuVer(tag, checked); });
        view->addAction(item);
        actions_[toggles[tag - 1]] = item;
        available_[toggles[tag - 1]] = true;
    }
    MainMenu->addMenu(view);

    MainMenu->addMenu(MakeMenu(MainMenu, "OpcFavPpal", menus_));

    QMenu* tools = MakeMenu(MainMenu, "Herramientas1", menus_);
    for (const char* name : {"AccOpciones", "AccOrtografia"}) tools->addAction(Action(name));
    tools->addSeparator();
    for (const char* name : {"AccBackup", "AccRestore"}) tools->addAction(Action(name));
    tools->addSeparator();
    tools->addAction(Action("AccHistorialCompleto"));
    QMenu* messages = MakeMenu(tools, "OpcMsgUsr", menus_);
    messages->addAction(Action("AccMsgUsr"));
    // With messaging in the program the menu shows the users window's items.
    connect(messages, &QMenu::aboutToShow, this, [this, messages] {
        // Without a filler the menu keeps its single AccMsgUsr entry. With one it is emptied and
        // rebuilt at each opening, so it shows the state of that moment. clear() deletes just the
        // actions the menu itself owns; AccMsgUsr belongs to the window and survives.
        if (!parts_.Lan.FillMenu) return;
        messages->clear();
        parts_.Lan.FillMenu(*messages);
    });
    tools->addMenu(messages);
    for (const char* name : {"AccNoticias", "AccSincronizarPDA", "AccPasswords"}) tools->addAction(Action(name));
    tools->addSeparator();
    for (const char* name : {"AccWPTools", "AccHojaCalc", "AccVerImagenes"}) tools->addAction(Action(name));
    tools->addSeparator();
    for (const char* name : {"AccEnviarSmsWeb", "AccEnviarSms"}) tools->addAction(Action(name));
    tools->addSeparator();
    for (const char* name : {"AccCalculosFinancieros", "AccReloj", "AccCalculadora", "AccCalculadoraWin", "AccBlocNotas"})
        tools->addAction(Action(name));
    MainMenu->addMenu(tools);

    QMenu* maintenance = MakeMenu(MainMenu, "OpcMantenimiento", menus_);
    QMenu* auxiliary = MakeMenu(maintenance, "OpcEditarBDAux", menus_);
    auxiliary->addAction(Action("AccEditarFiestas"));
    QMenu* contactTables = MakeMenu(auxiliary, "OpcEditarBdAuxDirecciones", menus_);
    for (const char* name : {"AccEditarGrupos", "AccEditarCategorias", "AccEditarDireccCampos", "AccEditarDireccSaludos",
                             "AccEditarDireccSufijos", "AccEditarPaises"})
        contactTables->addAction(Action(name));
    auxiliary->addMenu(contactTables);
    for (const char* name : {"AccEditarEventosImg", "AccEditarFichasGrupos"}) auxiliary->addAction(Action(name));
    maintenance->addMenu(auxiliary);
    QMenu* reorder = MakeMenu(maintenance, "OpcReordenar", menus_);
    for (const char* name : {"AccReordenarDirecciones", "AccReordenarFichas"}) reorder->addAction(Action(name));
    maintenance->addMenu(reorder);
    maintenance->addSeparator();
    for (const char* name : {"AccCompactar", "AccReparar", "AccVaciarBD"}) maintenance->addAction(Action(name));
    MainMenu->addMenu(maintenance);

    // Menu items that are no action of the list, unavailable until their work exists.
    auto addItem = [this](QMenu* menu, const char* name) {
        auto* item = new QAction(ui::Q(MainMenuCaption(name)), this);
        item->setObjectName(name);
        item->setEnabled(false);
        menu->addAction(item);
        actions_[name] = item;
        available_[name] = false;
    };
    QMenu* internet = MakeMenu(MainMenu, "Internet1", menus_);
    for (const char* name : {"PginadepresentacinUlx1", "OpcPaginaProducto", "Soportetcnico1"}) addItem(internet, name);
    MainMenu->addMenu(internet);

    QMenu* windows = MakeMenu(MainMenu, "Ventanas", menus_);
    for (const char* name : {"AccMosaicoHorizontal", "AccMosaicoVertical", "AccVentanasCascada", "AccArreglarVentanas",
                             "AccMinimizarVentanas", "AccRestaurarVentanas", "AccCerrarVentanaActiva", "AccCerrarTodas"})
        windows->addAction(Action(name));
    windows->addSeparator();
    for (const char* name : {"AccCentrarVentanaPrograma", "AccBarraTareas"}) windows->addAction(Action(name));
    MainMenu->addMenu(windows);

    QMenu* help = MakeMenu(MainMenu, "Help1", menus_);
    for (const char* name : {"Contents1", "Index1"}) addItem(help, name);
    for (const char* name : {"AccGuiaRapida", "AccFaq"}) help->addAction(Action(name));
    help->addSeparator();
    help->addAction(Action("AccAcercaDe"));
    MainMenu->addMenu(help);
    // This action is placed in none of the menus built here. Attaching it to the window itself is
    // what makes its shortcut respond.
    addAction(Action("AccF1"));

    // The toolbar: the six module buttons, the options button, the end button.
    tbPrincipal = new QToolBar(this);
    tbPrincipal->setObjectName("tbPrincipal");
    tbPrincipal->setMovable(false);
    tbPrincipal->setFloatable(false);
    tbPrincipal->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (int module = kFirstModule; module <= kLastModule; ++module) {
        auto* button = new QToolButton(tbPrincipal);
        // The empty first entry lets the module number index the array directly: module 1 gives
        // "BtnCalendario", module 6 "BtnDiario".
        static const char* const names[] = {"", "BtnCalendario", "BtnDirecciones", "BtnAvisos",
                                            "BtnTareas", "BtnFichas", "BtnDiario"};
        button->setObjectName(names[module]);
        button->setDefaultAction(Action(ModuleActionName(module)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        tbPrincipal->addWidget(button);
        ModuleButtons[module] = button;
    }
    tbPrincipal->addSeparator();
    BtnOpciones = new QToolButton(tbPrincipal);
    BtnOpciones->setObjectName("BtnOpciones");
    BtnOpciones->setDefaultAction(Action("AccOpciones"));
    BtnOpciones->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnOpciones->setAutoRaise(true);
    tbPrincipal->addWidget(BtnOpciones);
    BtnConexionRed = new QToolButton(tbPrincipal);
    BtnConexionRed->setObjectName("BtnConexionRed");
    BtnConexionRed->setDefaultAction(Action("AccConectarRed"));
    BtnConexionRed->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnConexionRed->setCheckable(true);
    // A toolbar controls its widgets through the action that addWidget returns, so visibility is
    // set on that action; hiding the button itself would not hold.
    tbPrincipal->addWidget(BtnConexionRed)->setVisible(Comun::IsServerEdition());
    BtnFinal = new QToolButton(tbPrincipal);
    BtnFinal->setObjectName("BtnFinal");
    BtnFinal->setEnabled(false);
    BtnFinal->setAutoRaise(true);
    tbPrincipal->addWidget(BtnFinal);
    tbPrincipal->installEventFilter(this);

    // The right-hand panel: the navigation groups and the clock's place.
    PanelDerecha = new QFrame(this);
    PanelDerecha->setObjectName("PanelDerecha");
    PanelDerecha->setFixedWidth(kPanelWidth);
    auto* right = new QVBoxLayout(PanelDerecha);
    right->setContentsMargins(2, 2, 2, 2);
    dxNavBar = new QFrame(PanelDerecha);
    dxNavBar->setObjectName("dxNavBar");
    auto* nav = new QVBoxLayout(dxNavBar);
    nav->setContentsMargins(0, 0, 0, 0);
    const std::vector<std::vector<const char*>> groups = {
        {"AccCalendario", "AccDireccion", "AccAvisos", "AccTareas", "AccFichas", "AccDiario"},
        {"AccOpciones", "AccBackup", "AccRestore", "AccHistorialCompleto", "AccSincronizarPDA", "AccPasswords",
         "AccWPTools", "AccHojaCalc", "AccVerImagenes"},
        {"dxNavBarItem16", "dxNavBarItem17", "dxNavBarItem18", "dxNavBarItem19", "dxNavBarItem20"}};
    const char* officeNames[] = {"Word", "Excel", "Access", "Outlook", "PowerPoint"};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto* group = new QGroupBox(dxNavBar);
        group->setObjectName(QString("dxNavBarGroup%1").arg(g + 1));
        auto* items = new QVBoxLayout(group);
        items->setContentsMargins(2, 2, 2, 2);
        items->setSpacing(0);
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            const char* name = groups[g][i];
            // The third group has no entries in MainActionDefs, so its actions are made on the
            // spot. They must be in actions_ before the button below asks Action(name) for its
            // default action. They stay disabled and unavailable.
            if (g == 2) {
                auto* office = new QAction(officeNames[i], this);
                office->setObjectName(name);
                office->setEnabled(false);
                actions_[name] = office;
                available_[name] = false;
            }
            auto* item = new QToolButton(group);
            item->setDefaultAction(Action(name));
            item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            item->setAutoRaise(true);
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            items->addWidget(item);
        }
        nav->addWidget(group);
        NavGroups[g] = group;
    }
    NavGroups[2]->setTitle("Office");
    nav->addStretch();
    // On a small screen the groups scroll rather than push the window past it.
    auto* navScroll = new QScrollArea(PanelDerecha);
    navScroll->setObjectName("NavScroll");
    navScroll->setFrameShape(QFrame::NoFrame);
    navScroll->setWidgetResizable(true);
    navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navScroll->setWidget(dxNavBar);
    right->addWidget(navScroll, 1);
    PanelReloj = new QFrame(PanelDerecha);
    PanelReloj->setObjectName("PanelReloj");
    auto* clockPlace = new QVBoxLayout(PanelReloj);
    clockPlace->setContentsMargins(0, 0, 0, 0);
    right->addWidget(PanelReloj);

    // The client area and the tab bar of open modules below it.
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->viewport()->installEventFilter(this);
    // The module menu follows the active window even while the program closes; tabs and opener are
    // left alone then.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        ShowModuleMenu();
        if (closeRunning_) return;
        UpdateModuleTabs();
        const int module = ActiveChildModule();
        // Activating a window by mouse or keyboard is reported to the opener as a request with
        // lParam 0, meaning "do not create". The two tests keep out activations the program causes
        // itself: while the opener shows or creates a window, or while AccRestaurarVentanasExecute
        // restores several, each setActiveSubWindow or showNormal would otherwise start another
        // opening.
        if (module != 0 && opener_.OpeningAllowed && !opener_.OpeningInProgress())
            SendAppMessage(this, WM::kOpenModule, module, 0);
    });
    cxPCModulos = new QTabBar(this);
    cxPCModulos->setObjectName("cxPCModulos");
    cxPCModulos->setShape(QTabBar::RoundedSouth);
    cxPCModulos->setExpanding(false);
    cxPCModulos->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupPCModulos = new QMenu(this);
    PopupPCModulos->setObjectName("PopupPCModulos");
    // These entries act on the active window and bypass BindAction. ApplyActionStates names each
    // of them in its list of exceptions, so a new entry here that is to stay enabled must be added
    // there as well.
    auto popupItem = [this](const char* name, const QKeySequence& shortcut, std::function<void()> run) {
        auto* item = new QAction(ui::Q(MainMenuCaption(name)), this);
        item->setObjectName(name);
        if (!shortcut.isEmpty()) item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, std::move(run));
        PopupPCModulos->addAction(item);
        actions_[name] = item;
        available_[name] = true;
    };
    popupItem("OpcRestaurarModulo", {}, [this] {
        // Restoring applies to a minimized window; a maximized one is left as it is.
        if (QMdiSubWindow* active = MdiArea->activeSubWindow(); active && active->isMinimized()) active->showNormal();
    });
    popupItem("OpcMinimizarModulo", {}, [this] {
        if (QMdiSubWindow* active = MdiArea->activeSubWindow()) active->showMinimized();
    });
    popupItem("OpcMaximizarModulo", {}, [this] {
        if (QMdiSubWindow* active = MdiArea->activeSubWindow()) active->showMaximized();
    });
    popupItem("Cerrar1", QKeySequence("Ctrl+F4"), [this] {
        if (QMdiSubWindow* active = MdiArea->activeSubWindow()) active->close();
    });
    popupItem("OpcSiguienteModulo", QKeySequence("Ctrl+F6"), [this] { OpcSiguienteModuloClick(); });
    // The entries are added to the window besides the popup, so Ctrl+F4 and Ctrl+F6 work without
    // the popup having been opened.
    addActions(PopupPCModulos->actions());
    connect(cxPCModulos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupPCModulos->popup(cxPCModulos->mapToGlobal(at)); });

    // The status bar.
    PanelBarraEstado = new QFrame(this);
    PanelBarraEstado->setObjectName("PanelBarraEstado");
    auto* status = new QHBoxLayout(PanelBarraEstado);
    status->setContentsMargins(1, 1, 1, 1);
    status->setSpacing(2);
    PanelHint = StatusPanel(PanelBarraEstado, "PanelHint");
    // With an ignored horizontal size hint a long command hint cannot widen the window. The
    // stretch factor gives the label whatever the fixed panels to its right leave over, and longer
    // text is cut off.
    PanelHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(PanelHint, 1);
    PanelCandado = new QFrame(PanelBarraEstado);
    PanelCandado->setObjectName("PanelCandado");
    auto* padlock = new QHBoxLayout(PanelCandado);
    padlock->setContentsMargins(2, 0, 2, 0);
    ImgCandado = new QLabel(PanelCandado);
    ImgCandado->setObjectName("ImgCandado");
    padlock->addWidget(ImgCandado);
    status->addWidget(PanelCandado);
    PanelUsuario = StatusPanel(PanelBarraEstado, "PanelUsuario");
    PanelFecha = StatusPanel(PanelBarraEstado, "PanelFecha");
    PanelHora = StatusPanel(PanelBarraEstado, "PanelHora");
    for (QLabel* panel : {PanelUsuario, PanelFecha, PanelHora}) status->addWidget(panel);

    // The layout: the toolbar at one of the four edges, the centre, the status bar.
    centre_ = new QWidget(this);
    auto* centre = new QHBoxLayout(centre_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(2);
    auto* client = new QVBoxLayout;
    client->setSpacing(0);
    client->addWidget(MdiArea, 1);
    client->addWidget(cxPCModulos);
    centre->addLayout(client, 1);
    centre->addWidget(PanelDerecha);
    // The grid is three columns wide: the centre sits in cell 1,1 and takes all the stretch, so
    // rows 0 and 2 and columns 0 and 2 remain as narrow edges for the toolbar. The status bar
    // spans the three columns in row 3, below a toolbar at the bottom.
    areas_ = new QGridLayout(this);
    areas_->setContentsMargins(0, 0, 0, 0);
    areas_->setSpacing(0);
    areas_->setMenuBar(MainMenu);
    areas_->addWidget(centre_, 1, 1);
    areas_->addWidget(PanelBarraEstado, 3, 0, 1, 3);
    areas_->setRowStretch(1, 1);
    areas_->setColumnStretch(1, 1);
    LayoutMainAreas(1);

    // The tray icon and its menu.
    NotifyIcon = new tNotifyIcon(this);
    NotifyIcon->setObjectName("NotifyIcon");
    PopupBarraTareas = new QMenu(this);
    PopupBarraTareas->setObjectName("PopupBarraTareas");
    OpcBarraTareasNombreProg = PopupBarraTareas->addAction("Vesora");
    OpcBarraTareasNombreProg->setObjectName("OpcBarraTareasNombreProg");
    connect(OpcBarraTareasNombreProg, &QAction::triggered, this, [this] { OpcBarraTareasNombreProgClick(); });
    PopupBarraTareas->addSeparator();
    OpcFavIcono = MakeMenu(PopupBarraTareas, "OpcFavIcono", menus_);
    PopupBarraTareas->addMenu(OpcFavIcono);
    OpcNuevoRegistroTaskbar = MakeMenu(PopupBarraTareas, "OpcNuevoRegistroTaskbar", menus_);
    PopupBarraTareas->addMenu(OpcNuevoRegistroTaskbar);
    OpcMsgUsrTaskbar = PopupBarraTareas->addAction(ui::Q(MainMenuCaption("OpcMsgUsrTaskbar")));
    OpcMsgUsrTaskbar->setObjectName("OpcMsgUsrTaskbar");
    OpcMsgUsrTaskbar->setEnabled(static_cast<bool>(parts_.Lan.FillMenu));
    OpcMsgUsrTaskbar->setIcon(images.ilMiniBotones.Icon(14));
    // The submenu exists just when messaging supplies a filler, and is rebuilt at each opening
    // like the one in the tools menu. Without a filler the entry remains as a disabled line.
    if (parts_.Lan.FillMenu) {
        auto* trayMessages = new QMenu(PopupBarraTareas);
        OpcMsgUsrTaskbar->setMenu(trayMessages);
        connect(trayMessages, &QMenu::aboutToShow, this, [this, trayMessages] {
            trayMessages->clear();
            parts_.Lan.FillMenu(*trayMessages);
        });
    }
    PopupBarraTareas->addAction(Action("AccPasswords"));
    PopupBarraTareas->addSeparator();
    OpcBarraTareasRestaurar = PopupBarraTareas->addAction(ui::Q(MainMenuCaption("OpcBarraTareasRestaurar")));
    OpcBarraTareasRestaurar->setObjectName("OpcBarraTareasRestaurar");
    PopupBarraTareas->setDefaultAction(OpcBarraTareasRestaurar);
    connect(OpcBarraTareasRestaurar, &QAction::triggered, this, [this] { OpcBarraTareasRestaurarClick(); });
    OpcBarraTareasCerrar = PopupBarraTareas->addAction(ui::Q(MainMenuCaption("OpcBarraTareasCerrar")));
    OpcBarraTareasCerrar->setObjectName("OpcBarraTareasCerrar");
    OpcBarraTareasCerrar->setEnabled(false);
    connect(OpcBarraTareasCerrar, &QAction::triggered, this, [this] { OpcBarraTareasCerrarClick(); });
    connect(PopupBarraTareas, &QMenu::aboutToShow, this, [this] { PopupBarraTareasPopup(); });
    NotifyIcon->OnLMouseUp = [this](tNotifyIcon*) { OpcBarraTareasRestaurarClick(); };
    // Suspending the tray menu takes the menu away from the icon without destroying it; the menu
    // stays a child of this window and its entries can be changed meanwhile.
    trayGuard_.OnDetach = [this] { NotifyIcon->PopupMenu = nullptr; };
    trayGuard_.OnAttach = [this] { NotifyIcon->PopupMenu = PopupBarraTareas; };

    // The timers.
    TimerHora = ui::CurrentClock().CreateTimer();
    TimerHora->SetInterval(5000);
    TimerHora->OnTimer = [this] { TimerHoraTimer(); };
    TimerHora->Start();
    // This timer is merely configured here and is not started, unlike TimerHora above.
    TimerAvisosRed = ui::CurrentClock().CreateTimer();
    TimerAvisosRed->SetInterval(10000);
    TimerAvisosRed->OnTimer = [this] { TimerAvisosRedTimer(); };

    // The commands this window carries out itself.
    auto bind = [this](const char* name, std::function<void()> handler) { BindAction(name, std::move(handler)); };
    bind("AccSalir", [this] { close(); });
    // startupFinished_ turns true near the end of AfterStartup. Messages are already processed
    // before that, for instance while the splash is showing, so a command can arrive early;
    // commands guarded this way then do nothing.
    bind("AccAcercaDe", [this] {
        if (startupFinished_) ShowAboutBox();
    });
    bind("AccCerrarTodas", [this] { CloseAllChildWindows(); });
    bind("AccCentrarVentanaPrograma", [this] {
        if (startupFinished_) CenterMainWindow();
    });
    bind("AccBarraTareas", [this] {
        if (startupFinished_) MinimizeToTray();
    });
    bind("AccRestaurarVentanas", [this] { AccRestaurarVentanasExecute(); });
    bind("AccMosaicoHorizontal", [this] { TileChildWindows(true); });
    bind("AccMosaicoVertical", [this] { TileChildWindows(false); });
    bind("AccVentanasCascada", [this] { MdiArea->cascadeSubWindows(); });
    bind("AccArreglarVentanas", [this] { ArrangeChildIcons(); });
    bind("AccMinimizarVentanas", [this] {
        for (QMdiSubWindow* window : MdiArea->subWindowList()) window->showMinimized();
    });
    bind("AccCerrarVentanaActiva", [this] { MdiArea->closeActiveSubWindow(); });
    // The handler looks up the focused field at the moment of the command and not at binding time,
    // so one action serves whichever field has the focus.
    for (const char* name : {"AccCut", "AccCopy", "AccPaste"}) {
        const std::string command = name;
        bind(name, [command] {
            QWidget* target = EditTarget(QApplication::focusWidget());
            if (target == nullptr) return;
            const char* slot = command == "AccCut" ? "cut" : command == "AccCopy" ? "copy" : "paste";
            // QLineEdit, QTextEdit and QPlainTextEdit have these slots but no common base that
            // declares them, so the slot is called by name. EditTarget returns one of these three
            // kinds, or nothing.
            QMetaObject::invokeMethod(target, slot);
        });
    }
    // Both search commands send the same message and differ in wParam: 0 starts a search, 1
    // repeats the last one. It goes to the module widget inside the active frame, which does the
    // searching. The value is copied into a plain variable because a structured binding cannot be
    // captured directly in C++17.
    for (const auto& [name, wParam] : {std::pair{"AccBuscar", 0}, std::pair{"AccRepBuscar", 1}}) {
        const int which = wParam;
        bind(name, [this, which] {
            if (!startupFinished_ || !AnyModuleWindow()) return;
            if (QMdiSubWindow* active = MdiArea->activeSubWindow())
                SendAppMessage(active->widget(), WM::kFindText, which, 0);
        });
    }
    bind("AccLocalizar", [this] {
        if (!startupFinished_ || !AnyModuleWindow()) return;
        if (QMdiSubWindow* active = MdiArea->activeSubWindow())
            SendAppMessage(active->widget(), WM::kLocateRecord, 0, 0);
    });
    bind("AccConectarRed", [this] { AccConectarRedExecute(); });
    bind("AccDesconectarRed", [this] { AccDesconectarRedExecute(); });
    BindCommands();

    // The application's events.
    qApp->installEventFilter(new TApplicationEvents(this));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppActivate();
        else if (state == Qt::ApplicationInactive)
            AppDeactivate();
    });
    // A second connection to the same signal. Qt calls slots in the order they were connected, so
    // the handler that updates the module menu and tabs has run before this one settles the
    // shortcuts and the edit commands.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        YieldForwardedShortcuts();
        ActiveFormChange();
        UpdateFocusCommands();
    });
    // The order is deliberate: the shortcuts first, then the selection watch moves to the newly
    // focused field, then the commands are recomputed for it. The connection is kept so that the
    // destructor can cut it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] {
        YieldForwardedShortcuts();
        WatchFocusedText();
        UpdateFocusCommands();
    });
    clipboardWatch_ = connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateFocusCommands(); });
    // The commands are recomputed once more as the menu opens, which catches changes that no
    // watched signal reports, such as a field turned read-only while it has the focus.
    connect(Menu("Edit1"), &QMenu::aboutToShow, this, [this] { UpdateFocusCommands(); });

    // The base form's hooks are routed to this window's handlers. FormCloseQuery can refuse a
    // close beforehand; FormClose returning false yields caNone instead of hiding the window.
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { canClose = FormCloseQuery(); };
    OnClose = [this](TCloseAction& action) { action = FormClose() ? caHide : caNone; };
    FormCreate();
}

TFormPrincipal::~TFormPrincipal() {
    // The focus moves and the module windows deactivate while the children
    // go; the actions and the window's own state are gone by then.
    for (const QMetaObject::Connection& watch : {focusWatch_, clipboardWatch_, selectionWatch_, repeatWatch_})
        disconnect(watch);
    // Leaving out signal and slot cuts every connection from the client area to this window at
    // once, including the two subWindowActivated handlers, for which no connection handle is kept.
    if (MdiArea != nullptr) disconnect(MdiArea, nullptr, this, nullptr);
    FormDestroy();
    // What fails after this window is gone claims nothing of it.
    Excepciones::ExcepcionGlobal().PreFilter = nullptr;
}

void TFormPrincipal::FormCreate() {
    // The program-wide handler, with the log; this window claims a lost
    // connection with the server.
    Excepciones::InstallHandler(1, [this](std::exception_ptr error) { return ClaimServerLoss(error); });
    // The server edition's controls stay hidden and disabled in this edition.
    const bool server = Comun::IsServerEdition();
    // This must run after the constructor has bound the two connection commands, because
    // BindAction marks them available. Clearing available_ here keeps ApplyActionStates from
    // enabling them in an edition without a server.
    for (const char* name : {"AccConectarRed", "AccDesconectarRed"}) {
        Action(name)->setVisible(server);
        if (!server) available_[name] = false;
    }
    Menu("OpcConexionRed")->menuAction()->setVisible(server);
    // Tab bar: one tab per module, hidden until modules are open.
    tabEventsEnabled_ = false;
    // Tabs are added in module order and later hidden instead of removed, so the tab index is
    // always the module number minus one. UpdateModuleTabs, cxPCModulosChange and
    // OpcSiguienteModuloClick calculate with that relation and would address the wrong module if a
    // tab were removed or moved.
    for (int module = kFirstModule; module <= kLastModule; ++module) {
        const int index = cxPCModulos->addTab(ShellImages().ilVentanasMenu.Icon(module),
                                              ui::Q(ModuleName(module)));
        cxPCModulos->setTabVisible(index, false);
    }
    cxPCModulos->hide();
    connect(cxPCModulos, &QTabBar::currentChanged, this, [this](int index) { cxPCModulosChange(index); });
    tabEventsEnabled_ = true;
    NavGroups[0]->setTitle("Modules");
    NavGroups[1]->setTitle("Outils");
    Action("AccOrtografia")->setText(QString::fromUtf8("Options d'orthographe"));
    Action("AccOrtografia")->setToolTip(QString::fromUtf8("Configuration des options d'orthographe"));
    Action("AccLocalizar")->setText(QString::fromUtf8("&Localiser un enregistrement"));
    Action("AccLocalizar")->setToolTip(
        QString::fromUtf8("Localiser un enregistrement|Localiser un enregistrement par sa description"));
    setWindowTitle(ui::Q(Versiones::GetProgramTitle()));
    opener_.OpeningAllowed = true;
    clockNotDocked_ = true;
    PanelHint->clear();
    // The tray menu stays detached until the post-start-up handler.
    for (int module = 2; module <= kLastModule; ++module)
        OpcNuevoRegistroTaskbar->addAction(Action(NewRecordActionName(module)));
    trayGuard_.Reset();
    SuspendTrayMenu();
    NotifyIcon->SetHintText(Versiones::GetProgramTitle());
    NotifyIcon->SetIcon(ProgramIcon());
    ApplyActionStates();
}

void TFormPrincipal::FillFocusState(TMainCommandState& state) const {
    // Shared by CommandState and UpdateFocusCommands, so the full and the quick refresh judge the
    // edit commands alike. If the active window offers no repeat command, the field keeps its
    // default.
    if (const QAction* repeat = ActiveRepeatSearch(*MdiArea)) state.ActiveModuleRepeatsSearch = repeat->isEnabled();
    const TEditOffer offer = EditOffer(EditTarget(QApplication::focusWidget()));
    state.FocusCanCut = offer.Cut;
    state.FocusCanCopy = offer.Copy;
    state.FocusCanPaste = offer.Paste;
}

void TFormPrincipal::UpdateFocusCommands() {
    // The active module window's repeat command is offered once it has
    // searched: the main window's follows it.
    disconnect(repeatWatch_);
    if (QAction* repeat = ActiveRepeatSearch(*MdiArea))
        repeatWatch_ = connect(repeat, &QAction::changed, this, [this] { UpdateFocusCommands(); });
    // Only the window and focus fields of the state are filled, which spares the option and
    // user-right lookups of CommandState on each focus move. If the rule for one of the four names
    // below comes to depend on another field, that field has to be set here too.
    TMainCommandState state;
    state.AnyModuleWindow = AnyModuleWindow();
    FillFocusState(state);
    for (const char* name : {"AccRepBuscar", "AccCut", "AccCopy", "AccPaste"})
        if (QAction* action = Action(name)) action->setEnabled(ActionAvailable(name) && MainCommands::Enabled(name, state));
}

void TFormPrincipal::WatchFocusedText() {
    // One field is watched at a time. With the focus outside a text field the old watch is gone
    // and no new one replaces it. The line edit reports each selection change, while the
    // multi-line editors report when a selection appears or disappears, which is enough for cut
    // and copy.
    disconnect(selectionWatch_);
    QWidget* target = EditTarget(QApplication::focusWidget());
    const auto update = [this] { UpdateFocusCommands(); };
    if (auto* line = qobject_cast<QLineEdit*>(target))
        selectionWatch_ = connect(line, &QLineEdit::selectionChanged, this, update);
    else if (auto* text = qobject_cast<QTextEdit*>(target))
        selectionWatch_ = connect(text, &QTextEdit::copyAvailable, this, update);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        selectionWatch_ = connect(plain, &QPlainTextEdit::copyAvailable, this, update);
}

void TFormPrincipal::YieldForwardedShortcuts() {
    // The search and locate commands only forward to the active module
    // window's own command. Where that window carries the same key, the key
    // is its command's alone while the focus is in that window: two actions
    // on one key in one window are an ambiguous shortcut, and neither runs.
    const QMdiSubWindow* active = MdiArea->activeSubWindow();
    QWidget* window = active != nullptr ? active->widget() : nullptr;
    const QWidget* focus = QApplication::focusWidget();
    // Both the window itself and its descendants count as inside. Without focus in the active
    // module the list of its actions stays empty, no key is taken and the loop gives each command
    // its own shortcut back.
    const bool inside = window != nullptr && focus != nullptr && (focus == window || window->isAncestorOf(focus));
    const QList<QAction*> own = inside ? window->findChildren<QAction*>() : QList<QAction*>();
    for (const TMainActionDef& def : MainActionDefs()) {
        if (def.Shortcut == nullptr || *def.Shortcut == '\0') continue;
        const QKeySequence key(QString::fromLatin1(def.Shortcut));
        const bool taken = std::any_of(own.begin(), own.end(), [&](QAction* a) { return a->shortcuts().contains(key); });
        // The key comes from the action's definition each time, never from the action's present
        // shortcut, so clearing it is not a loss: the next focus move out of the module window
        // restores it.
        if (QAction* action = Action(def.Name)) action->setShortcut(taken ? QKeySequence() : key);
    }
}

// An unknown name gives nullptr and, unlike operator[], leaves the map unchanged. The constructor
// uses many results without a check, so the names written there must exist in MainActionDefs or
// have been registered before.
QAction* TFormPrincipal::Action(const std::string& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

QMenu* TFormPrincipal::Menu(const std::string& name) const {
    const auto found = menus_.find(name);
    return found == menus_.end() ? nullptr : found->second;
}

void TFormPrincipal::BindAction(const std::string& name, std::function<void()> handler) {
    // An unknown name is ignored silently. Binding the same name twice adds a second connection,
    // so both handlers would run. The states are recomputed at once, which is why the client area
    // has to exist before the first call.
    QAction* action = Action(name);
    if (action == nullptr) return;
    available_[name] = true;
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    ApplyActionStates();
}

// A name that was never registered counts as unavailable, so callers may test availability first
// and then use Action(name).
bool TFormPrincipal::ActionAvailable(const std::string& name) const {
    const auto found = available_.find(name);
    return found != available_.end() && found->second;
}

TMainCommandState TFormPrincipal::CommandState() {
    const TOptionRecord& options = Comun::Options();
    TMainCommandState state;
    state.ServerEdition = Comun::IsServerEdition();
    state.ServerConnected = serverConnected_;
    // The option list counts from 0 while modules count from 1, hence the shift by one.
    for (int module = kFirstModule; module <= kLastModule; ++module)
        state.ServerModules[module] = options.clbFuncionesRed[module - 1];
    // User rights are looked up just for a live server connection with a data module; otherwise
    // both rights keep their defaults.
    if (state.ServerEdition && serverConnected_ && dataModule_ != nullptr) {
        const std::string user = Comun::ServerUserName();
        state.RightCreate = dataModule_->HasUserRight(user, kRightCreate);
        state.RightAdmin = dataModule_->HasUserRight(user, kRightAdmin);
    }
    state.TrayOption = options.chbBarraTareas;
    // The index is again the module number minus one: contacts are module 2 and use entry 1, cards
    // are module 5 and use entry 4. OnAuxTableChanged names the same two modules.
    state.ContactsOutOfOrder = options.GroupsOutOfOrder[1];
    state.CardsOutOfOrder = options.GroupsOutOfOrder[4];
    state.AnyModuleWindow = AnyModuleWindow();
    FillFocusState(state);
    // Whether the active module works with pictures is read from its data: the query has a field
    // "Imagen" or it has not. With no active module the number passed is 0, and a null query
    // leaves the default in place.
    if (dataModule_ != nullptr) {
        if (TDataSet* query = dataModule_->GetModuleQuery(ActiveChildModule()))
            state.ActiveModuleHasImages = query->FindField("Imagen") != nullptr;
    }
    return state;
}

void TFormPrincipal::ApplyActionStates() {
    // The state is taken once, so all actions of one pass are judged by the same facts.
    const TMainCommandState state = CommandState();
    for (const auto& [name, action] : actions_) {
        // The view toggles and the entries of the tab popup are left out because their state does
        // not come from MainCommands. rfind with position 0 tests whether the name begins with
        // "OpcVer".
        if (name.rfind("OpcVer", 0) == 0 || name == "OpcRestaurarModulo" || name == "OpcMinimizarModulo" ||
            name == "OpcMaximizarModulo" || name == "Cerrar1" || name == "OpcSiguienteModulo")
            continue;
        action->setEnabled(ActionAvailable(name) && MainCommands::Enabled(name, state));
    }
}

// --- First show ------------------------------------------------------------------------------------------

void TFormPrincipal::FormShow() {
    // The quit is queued because QCoreApplication::quit has no effect before the event loop runs,
    // and this show may come earlier than that.
    if (startupStopped_ || !isEnabled()) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    // The hook may fire again each time the window is shown. The flag is set before the work
    // starts, so a show during the steps below does not repeat them either.
    if (shownOnce_) return;
    shownOnce_ = true;
    PanelDerecha->setFixedWidth(kPanelWidth);
    TOptionRecord& options = Comun::Options();
    // The table versions are brought up to date before the permanent datasets open on those
    // tables.
    if (parts_.StructureCheck != nullptr) {
        std::function<void()> backup = parts_.ShowBackupDialog;
        parts_.StructureCheck->UpgradeTableVersions(Comun::GetDataDirectory(), !TableFilesUpgraded, true, backup);
    }
    // Datasets that are already open are not opened again. If opening fails the method returns: no
    // kAfterStartup is posted, so AfterStartup does not run and startupFinished_ stays false.
    permanentDatasetsOpen_ = dataModule_ != nullptr &&
                             (dataModule_->ArePermanentDatasetsOpen() || dataModule_->OpenPermanentDatasets());
    if (!permanentDatasetsOpen_) return;
    MakeAlarmClock();
    UtilSistema::ResetCursorStack(UtilSistema::crDefault);
    ApplySavedPlacement();
    // A window system that maps the window at the size it was created with
    // gets the placement again once the window is mapped.
    const QRect placed = geometry();
    QMetaObject::invokeMethod(
        this,
        [this, placed] {
            if (windowState() == Qt::WindowNoState && geometry() != placed) setGeometry(placed);
        },
        Qt::QueuedConnection);
    ApplyOptions();
    UpdateDateTimePanels();
    UpdateWindowActions();
    // The favourites menu, built from the favourites table now open.
    if (parts_.Common.FillFavouritesMenu) parts_.Common.FillFavouritesMenu();
    ShowWindowsUser();
    // Value 1 always shows the clock, value 2 shows it if it was visible at the last exit,
    // anything else leaves it away. The decision is just noted here; AfterStartup shows it once
    // the splash is gone.
    showClockAfterStartup_ = options.rgInicioReloj == 1 || (options.rgInicioReloj == 2 && options.ClockVisibleAtExit != 0);
    // A program that starts in the tray is shown one monitor height too low, out of sight, until
    // AfterStartup minimizes it and moves it back. With a monitor 1080 high and the window at y
    // 100 it waits at 1180. maximizeWhenRestored_ is left set in this case, for the later restore.
    if (options.chbBarraTareas && options.chbIconizarInicio) {
        const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
        move(x(), y() + monitor.height());
    } else if (maximizeWhenRestored_) {
        maximizeWhenRestored_ = false;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // Posted and not sent, so the rest of the start-up runs from the event loop after this handler
    // has returned.
    PostAppMessage(this, WM::kAfterStartup);
    // The dispatcher signals this whenever the event queue is drained and it is about to wait,
    // which makes it the place for idle work.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AppIdle(); });
    UtilSistema::ResetCursorStack(UtilSistema::crDefault);
    firstShowDone_ = true;
}

void TFormPrincipal::AfterStartup() {
    TOptionRecord& options = Comun::Options();
    try {
        // The wait keeps the window responsive, so a close can be accepted inside ProcessMessages.
        // Testing the flag again right after it saves the pause in that case. Without a
        // SplashVisible function there is no wait.
        while (SplashVisible && SplashVisible() && !closingAccepted_) {
            ProcessMessages();
            if (closingAccepted_) break;
            ui::CurrentClock().Sleep(250);
        }
        // A close accepted while the splash showed ends the start-up here:
        // the datasets are closing or closed.
        if (closingAccepted_ || closeRunning_) return;
        UtilSistema::ResetCursorStack(UtilSistema::crDefault);
        if (options.chbBarraTareas && options.chbIconizarInicio) {
            MinimizeToTray();
            const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
            // Undoes the shift made in FormShow. In the example with y 1180 and a monitor from 0
            // to 1079, the test holds and the window returns to 100. A window already back on the
            // monitor is not moved.
            if (y() >= monitor.bottom()) move(x(), y() - monitor.height());
        }
        const double lastBackup = options.LastBackup;
        // A stored value of 0 means no backup is on record, and then nothing is asked. With
        // seDiasBackup at 7, a difference of 6 days stays silent and one of 7 days brings up the
        // question.
        if (options.chbAvisarBackup && lastBackup > 0 && parts_.ShowBackupDialog) {
            const int days = UtilSistema::DayDifference(TodaySerial(), lastBackup);
            if (days >= options.seDiasBackup) {
                const std::string question =
                    "Cela fait plus de " + std::to_string(options.seDiasBackup.Get()) +
                    " jours que vous n'avez pas lancé une sauvegarde de vos bases de données locales.\r\r"
                    "Désirez-vous faire une sauvegarde maintenant ?";
                if (Avisos::AskQuestion("", question, false, Avisos::mkConfirmation, Avisos::bsYesNo))
                    parts_.ShowBackupDialog();
            }
        }
        // The question above runs its own message loop, in which the window can be closed. The
        // same holds for the module windows and password prompts of ReopenModules, so the flag is
        // tested again after each of them before more work touches the data.
        if (closingAccepted_) return;
        ReviewPendingItems();
        if (showClockAfterStartup_ && !(options.chbBarraTareas && options.chbIconizarInicio)) ShowClock();
        trayGuard_.Reset();
        ReopenModules();
        if (closingAccepted_) return;
        ProcessDueAlarms();
        OpcBarraTareasCerrar->setEnabled(true);
    } catch (...) {
        // An error is reported and ends the remaining steps of the block, but not the start-up:
        // control continues below, and startupFinished_ is still set so that the commands respond.
        Excepciones::ExcepcionGlobal().ApplicationException(std::current_exception());
    }
    if (closingAccepted_ || closeRunning_) return;
    startupFinished_ = true;
    SwitchLanMessaging(true);
    UpdateServerModeActions();
    ApplyStartupCommand();
}

void TFormPrincipal::ApplyStartupCommand() {
    const TOptionRecord& options = Comun::Options();
    const char* command = nullptr;
    // At most one greeting appears, by priority: the quick guide at the first start, then the help
    // topic for an older option file, then the news if the option asks for it.
    if (options.StartCount == 1) {
        command = "AccGuiaRapida";
    } else if (OlderOptionFile) {
        Help.ShowTopic(help::kUpgradedOptionsTopic);
        return;
    } else if (options.chbNoticiasInicio) {
        command = "AccNoticias";
    }
    if (command != nullptr && ActionAvailable(command)) Action(command)->trigger();
}

int TFormPrincipal::ActiveHelpTopic(QWidget* focus) {
    // A topic of 0 or less means "none", and the program's general topic takes its place, here and
    // at the end.
    if (focus != nullptr && focus->window() != this) {
        const int topic = help::HelpTopicOf(focus);
        return topic > 0 ? topic : kHelpContext;
    }
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    if (active == nullptr || !AnyModuleWindow()) return kHelpContext;
    // The focused control decides if it lies inside the active module window. If the focus is
    // elsewhere, on the toolbar for instance, the module as a whole is asked, so help still
    // matches the module in front.
    const int topic = help::HelpTopicOf(focus != nullptr && active->isAncestorOf(focus) ? focus : active->widget());
    return topic > 0 ? topic : kHelpContext;
}

void TFormPrincipal::ReviewPendingItems() {
    if (!parts_.ReviewAlarms && !parts_.ReviewTasks) return;
    TOptionRecord& options = Comun::Options();
    const double today = TodaySerial();
    // The stored day may carry a fraction, so it is cut to the whole day first: 45000.75 becomes
    // 45000 and equals today's 45000, and the review is skipped.
    if (options.chbAvisarSoloPrimeraEjec && std::floor(options.LastStartupReview.Get()) == today) return;
    if ((options.chbRecordarAvisosCaducados || options.chbRecordarAvisos) && parts_.ReviewAlarms)
        parts_.ReviewAlarms();
    if ((options.chbAvisosTareasPend || options.chbRevisarTareasUnicas || options.chbAvisosTareasPeriod) &&
        parts_.ReviewTasks)
        parts_.ReviewTasks();
    // The day is stored even when the options above called neither review, so with the once-a-day
    // option a later start on the same day returns early.
    options.LastStartupReview = today;
}

void TFormPrincipal::ReopenModules() {
    const TOptionRecord& options = Comun::Options();
    std::array<bool, 50> flags{};
    // Either the modules recorded as open at the last exit or the fixed list chosen in the
    // options. The conversion to bool gives both branches of the choice one type.
    for (std::size_t j = 0; j < flags.size(); ++j)
        flags[j] = options.chbVentanasIniCerrar ? bool(options.ModulesOpenAtExit[j]) : bool(options.clbVentanasIni[j]);
    opener_.ReopenModules(flags, Comun::GetDisplayTitle(false));
}

void TFormPrincipal::SetDataModule(TFormModuloDatos* module) {
    // The alarm clock holds a reference to the data module it was made with, so it has to go
    // before the pointer changes. Passing the same module again keeps it running. After a real
    // change MakeAlarmClock must be called before alarms are scanned again.
    if (module != dataModule_) FreeAlarmClock();
    dataModule_ = module;
}

void TFormPrincipal::MakeAlarmClock() {
    // Repeated calls are harmless: an existing clock is kept, and without a data module none is
    // made.
    if (dueAlarms_ || dataModule_ == nullptr) return;
    TAlarmActions actions = parts_.AlarmActions;
    if (actions.Shell == nullptr) actions.Shell = Shell;
    TDueAlarmPresenter* presenter = parts_.AlarmPresenter;
    // A presenter supplied in parts_ is used but not owned. Otherwise this window makes its own
    // dialogs and keeps them in alarmDialogs_, because the clock holds just a reference.
    if (presenter == nullptr) {
        alarmDialogs_ = std::make_unique<TDueAlarmDialogs>(*this, actions);
        presenter = alarmDialogs_.get();
    }
    dueAlarms_ = std::make_unique<TDueAlarms>(*dataModule_, *this, *presenter, actions);
}

void TFormPrincipal::FreeAlarmClock() {
    // The clock goes first, since it refers to the dialogs freed after it.
    dueAlarms_.reset();
    alarmDialogs_.reset();
}

// Nothing while a scan runs (one of its dialogs is open, or its re-posts
// ask for a new scan): that scan arms the timer and carries out a close or
// shutdown an alarm asked for itself.
void TFormPrincipal::ProcessDueAlarms() {
    // Testing dueAlarms_ is enough to use dataModule_: the clock is made with a data module
    // present, and SetDataModule frees it before the pointer changes.
    if (dueAlarms_ && !dataModule_->AlarmScanRunning) dueAlarms_->ProcessDueAlarms();
}

// --- The alarm clock's host -------------------------------------------------------------------------------

void TFormPrincipal::Quit() { close(); }

bool TFormPrincipal::AskAccessCode(const std::string& caption) { return AskModulePassword(caption); }

void TFormPrincipal::RepaintMainWindow() { repaint(); }

bool TFormPrincipal::RecentLockNotice() {
    return dataModule_ != nullptr &&
           (dataModule_->Ultimo_OnEditError_Reciente() || dataModule_->Ultimo_OnDeleteError_Reciente());
}

void TFormPrincipal::ClearLockNotices() {
    if (dataModule_ == nullptr) return;
    dataModule_->LastEditErrorTime = 0;
    dataModule_->LastDeleteErrorTime = 0;
}

void TFormPrincipal::HandleException(const std::exception& error, const std::string& callerText) {
    ReportCaughtError(error, callerText);
}

// --- Messages ---------------------------------------------------------------------------------------------

bool TFormPrincipal::event(QEvent* e) {
    if (e->type() == TAppMessage::EventType()) {
        // The cast relies on the type test above: TAppMessage has its own registered event type.
        auto& message = static_cast<TAppMessage&>(*e);
        try {
            AppMessage(message);
        } catch (...) {
            // A sent message gives the error back to its sender's action; a
            // posted one reaches the program-wide handler.
            if (!message.Posted) throw;
            Excepciones::ExcepcionGlobal().ApplicationException(std::current_exception());
        }
        // The event counts as consumed even for a number AppMessage does not know; Handled set to
        // false is what tells the two apart.
        return true;
    }
    if (e->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        // Hints may hold a short and a long text with a bar between. From "Localiser un
        // enregistrement|Localiser un enregistrement par sa description" the status bar shows the
        // part after the bar. Without a bar the whole text is shown; the leading space is just
        // padding.
        const qsizetype bar = tip.indexOf('|');
        PanelHint->setText(" " + (bar >= 0 ? tip.mid(bar + 1) : tip));
        return true;
    }
    return tFormBase::event(e);
}

void TFormPrincipal::AppMessage(TAppMessage& message) {
    // Assumed handled from the start; the default branch takes it back, so a new case needs no
    // line of its own for it.
    message.Handled = true;
    const int wParam = static_cast<int>(message.WParam());
    switch (message.Number()) {
        case WM::kActivateInstance:
            ActivateInstance();
            break;
        case WM::kOpenModule:
            // The lowest byte of lParam says whether a missing window may be created: the
            // activation handler sends 0, SendOpenModule sends 1. The request is dropped while a
            // server connection is up or while opening is switched off.
            if (!serverConnected_ && opener_.OpeningAllowed)
                OpenModule(wParam, (message.LParam() & 0xFF) != 0, false);
            break;
        case WM::kModuleClosed:
            // While everything is being closed the per-window bookkeeping is skipped. Otherwise
            // the closed module's button is released and, if it was the current module, the one
            // now active takes its place, or 0 if there is none.
            if (closeRunning_) break;
            if (IsModuleNumber(wParam)) SetButtonDown(wParam, false);
            if (opener_.CurrentModule() == wParam) opener_.SetCurrentModule(ActiveChildModule());
            AfterModuleChange();
            break;
        case WM::kAfterStartup:
            AfterStartup();
            break;
        case WM::kApplyOptions:
            ApplyOptions();
            break;
        case WM::kEditHolidays:
        case WM::kCategories:
        case WM::kContactGroups:
        case WM::kEditCountries:
        case WM::kUserFields:
        case WM::kCardGroups:
        case WM::kEditFavouriteGroups:
        case WM::kEditHistoryGroups:
        case WM::kEditEventTypes: {
            // The map is built once. at() cannot fail as long as each case label above has its
            // entry, so a new label needs a new line here.
            static const std::map<int, const char*> actions = {
                {WM::kEditHolidays, "AccEditarFiestas"},       {WM::kCategories, "AccEditarCategorias"},
                {WM::kContactGroups, "AccEditarGrupos"},       {WM::kEditCountries, "AccEditarPaises"},
                {WM::kUserFields, "AccEditarDireccCampos"},    {WM::kCardGroups, "AccEditarFichasGrupos"},
                {WM::kEditFavouriteGroups, "AccEditarFavoritosGrupos"},
                {WM::kEditHistoryGroups, "AccEditarHistorialGrupos"},
                {WM::kEditEventTypes, "AccEditarEventosImg"}};
            const char* name = actions.at(message.Number());
            if (ActionAvailable(name)) Action(name)->trigger();
            break;
        }
        case WM::kCloseModules:
            message.Result = CloseAllChildWindows() ? 1 : 0;
            break;
        case WM::kRescheduleAlarms:
            ProcessDueAlarms();
            break;
        case WM::kRefreshAlarms:
            if (QWidget* alarms = FindModuleWindow(3); alarms != nullptr && dataModule_ != nullptr) {
                TDataSet& query = dataModule_->Dataset("QryAvisos");
                if (query.Active()) {
                    // The window is refreshed at once when its query is just browsing. While a
                    // record is being edited or inserted the refresh is noted in
                    // alarmsRefreshPending_ instead, so that it does not disturb the unfinished
                    // record.
                    if (query.State() == dsBrowse)
                        SendAppMessage(alarms, WM::kRefreshAlarms);
                    else
                        alarmsRefreshPending_ = true;
                }
            }
            break;
        case WM::kRefreshTasks:
            if (QWidget* tasks = FindModuleWindow(4); tasks != nullptr && dataModule_ != nullptr &&
                                                       dataModule_->Dataset("QryTareas").Active())
                SendAppMessage(tasks, WM::kRefreshTasks);
            break;
        case WM::kAuxTableChanged:
            OnAuxTableChanged(wParam);
            break;
        case WM::kGotoRecord:
            if (message.Request()) OnGotoRecord(*message.Request(), message.LParam());
            break;
        case WM::kRestoreFromTray:
            OpcBarraTareasRestaurarClick();
            // With wParam 1 the window is restored and then put behind the others, so it is back
            // on screen without covering what the user works in.
            if (wParam == 1) lower();
            break;
        case WM::kAlarmDeactivated:
            if (wParam == 1)
                Avisos::ShowMessageBox("", "L'alarme a été désactivée parce qu'il a été déplacé à une date précédente.",
                                       Avisos::mkWarning);
            else if (wParam == 2)
                Avisos::ShowMessageBox("",
                                       "L'alarme périodique a été désactivée parce que sa date d'activation finale a "
                                       "été atteinte.",
                                       Avisos::mkWarning);
            break;
        case WM::kEditSmsGateways:
            if (parts_.Common.EditSmsGateways) parts_.Common.EditSmsGateways();
            break;
        case WM::kLanMessagesClosed:
            // The folders window closed: it is freed.
            if (parts_.Lan.CloseMessagesWindow) parts_.Lan.CloseMessagesWindow();
            break;
        case WM::kShowUnsafeDataHelp:
            Help.ShowTopic(help::kUnsafeDataTopic);
            break;
        default:
            message.Handled = false;
            break;
    }
}

void TFormPrincipal::OnAuxTableChanged(int module) {
    // Only the contacts (2) and the cards (5) have a sort command that depends on the auxiliary
    // tables, so changes reported for other modules are ignored.
    if (closingAccepted_ || closeRunning_ || (module != 2 && module != 5) || dataModule_ == nullptr) return;
    TDataSet& query = dataModule_->Dataset(module == 2 ? "QryDireccion" : "QryFichas");
    // The offer is made just when the module's table is open and no record is being edited, and
    // when the option for this reminder is on.
    if (!query.Active() || query.State() != dsBrowse || !Comun::Options().chbAvisarReordenar) return;
    const std::string question =
        "Vous avez réalisé des modifications sur une base de données auxiliaire, c'est pourquoi il faut remettre en "
        "ordre la base de données de \"" +
        ModuleName(module) +
        "\".\r\rVous pouvez le faire maintenant ou à un autre moment depuis le menu de \"Maintenance\".\r\r"
        "Désirez-vous effectuer la remise en ordre maintenant ?";
    if (!Avisos::AskQuestion("", question, true, Avisos::mkConfirmation, Avisos::bsYesNo)) return;
    // The offer was the confirmation: the sort starts without asking again.
    const char* sort = module == 2 ? "AccReordenarDirecciones" : "AccReordenarFichas";
    // The command's availability and current state are still respected, although RunSort is called
    // directly and not through the action, so that it can be told not to ask again.
    if (ActionAvailable(sort) && Action(sort)->isEnabled()) RunSort(module, false);
}

void TFormPrincipal::OnGotoRecord(const TGotoRecordRequest& request, std::intptr_t lParam) {
    const int module = request.Module;
    if (!IsModuleNumber(module)) return;
    // lParam selects one of three ways: 0 opens with the password check and sends 1 as last
    // argument, 1 opens with the check and sends 0, 2 skips the check and sends 0. If the module
    // did not open, for example after a refused password, no window is found and nothing is sent.
    OpenModule(module, true, lParam == 2);
    if (QWidget* window = FindModuleWindow(module))
        SendGotoRecord(window, request, lParam == 1 || lParam == 2 ? 0 : 1);
}

// --- Module windows ------------------------------------------------------------------------------------------

void TFormPrincipal::CheckModuleCommand(int module) {
    if (!startupFinished_ || opener_.OpeningInProgress()) {
        // The click has already pressed the button, so a refused command has to lift it again.
        SetButtonDown(module, false);
        return;
    }
    OpenModule(module, true, false);
}

void TFormPrincipal::OpenModule(int module, bool create, bool skipPassword) {
    opener_.OpenModule(module, create, skipPassword);
}

void TFormPrincipal::TileChildWindows(bool horizontal) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
    // The active window first, in the top left corner.
    std::reverse(windows.begin(), windows.end());
    const std::vector<QRect> places =
        TileRects(MdiArea->viewport()->rect(), static_cast<int>(windows.size()), horizontal);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // A maximized window has to return to normal first, or the new geometry would not show.
        // Minimized windows were left out above and keep their icons.
        if (windows[i]->isMaximized()) windows[i]->showNormal();
        windows[i]->setGeometry(places[i]);
    }
}

void TFormPrincipal::ArrangeChildIcons() {
    std::vector<QMdiSubWindow*> icons;
    // Creation order keeps each icon in the same place from one call to the next, whichever window
    // was used last. The places are calculated from the size of the first icon.
    for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (window->isVisible() && window->isMinimized()) icons.push_back(window);
    if (icons.empty()) return;
    const std::vector<QPoint> places =
        IconPlaces(MdiArea->viewport()->rect(), icons.front()->size(), static_cast<int>(icons.size()));
    for (std::size_t i = 0; i < icons.size(); ++i) icons[i]->move(places[i]);
}

std::vector<QMdiSubWindow*> TFormPrincipal::ModuleSubWindows() const {
    // Hidden windows and those without a valid module number are left out. A window that is
    // closing is still listed here, whereas SubWindowOf passes over it; so for a moment
    // AnyModuleWindow can be true while FindModuleWindow finds nothing.
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : MdiArea->subWindowList())
        if (!window->isHidden() && window->widget() != nullptr &&
            IsModuleNumber(window->widget()->property(kModuleProperty).toInt()))
            windows.push_back(window);
    return windows;
}

QMdiSubWindow* TFormPrincipal::SubWindowOf(int module) const {
    for (QMdiSubWindow* window : ModuleSubWindows()) {
        // A window whose close has begun is on its way out.
        if (auto* mdi = qobject_cast<tFormMdi*>(window->widget()); mdi != nullptr && mdi->Closing) continue;
        if (window->widget()->property(kModuleProperty).toInt() == module) return window;
    }
    return nullptr;
}

QWidget* TFormPrincipal::FindModuleWindow(int module) const {
    QMdiSubWindow* window = SubWindowOf(module);
    return window != nullptr ? window->widget() : nullptr;
}

bool TFormPrincipal::ModuleWindowExists(int module) { return SubWindowOf(module) != nullptr; }
bool TFormPrincipal::AnyModuleWindow() { return !ModuleSubWindows().empty(); }

int TFormPrincipal::ActiveChildModule() {
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    // 0 stands for "no module in front" and is what callers test for. It lies outside the module
    // numbers, so it can be passed on as an invalid number.
    if (active == nullptr || active->widget() == nullptr) return 0;
    const int module = active->widget()->property(kModuleProperty).toInt();
    return IsModuleNumber(module) ? module : 0;
}

bool TFormPrincipal::ModuleWindowMinimized(int module) {
    QMdiSubWindow* window = SubWindowOf(module);
    return window != nullptr && window->isMinimized();
}

void TFormPrincipal::ShowModuleWindow(int module, bool restore) {
    QMdiSubWindow* window = SubWindowOf(module);
    if (window == nullptr) return;
    // showNormal also takes a maximized window back to its normal size, so restore should be
    // passed when that is wanted, not merely to bring the window forward.
    if (restore) window->showNormal();
    window->show();
    MdiArea->setActiveSubWindow(window);
}

bool TFormPrincipal::CreateModuleWindow(int module) {
    const auto factory = parts_.ModuleWindows.find(module);
    if (!IsModuleNumber(module) || factory == parts_.ModuleWindows.end()) return false;
    // The factory creates the widget with the client area as parent; a null result makes the whole
    // call fail before anything is registered.
    QWidget* window = factory->second(module, MdiArea);
    if (window == nullptr) return false;
    // The number has to be set before the window is shown and activated, because the activation
    // handlers identify the module by it.
    window->setProperty(kModuleProperty, module);
    // Every module window sends its notices and requests here.
    if (auto* moduleWindow = qobject_cast<tFormMdi*>(window); moduleWindow != nullptr && !moduleWindow->MainWindow)
        moduleWindow->MainWindow = this;
    QMdiSubWindow* sub = MdiArea->addSubWindow(window);
    // Closing the frame destroys it together with the module widget inside, so a pointer to a
    // module window must not be kept across a close; look it up again with FindModuleWindow.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    const TOptionRecord& options = Comun::Options();
    const int monitorWidth = ui::CurrentScreens().MonitorOf(frameGeometry()).width();
    // The default size is set even if the window is then maximized: it becomes the size the window
    // takes when restored.
    sub->resize(Comun::DefaultModuleWidth(monitorWidth), Comun::DefaultModuleHeight(monitorWidth));
    if (options.chbVentanasMaxi)
        sub->showMaximized();
    else
        sub->show();
    MdiArea->setActiveSubWindow(sub);
    return true;
}

void TFormPrincipal::RepaintModuleWindow(int module) {
    if (QMdiSubWindow* window = SubWindowOf(module)) window->update();
}

void TFormPrincipal::SetButtonDown(int module, bool down) {
    if (!IsModuleNumber(module)) return;
    // setChecked does not emit triggered, so correcting a button here cannot start
    // CheckModuleCommand again.
    if (QAction* action = Action(ModuleActionName(module))) action->setChecked(down);
}

bool TFormPrincipal::AccessPasswordStored() { return !Comun::OptionStore().ReadStoredPasswordToken().empty(); }

bool TFormPrincipal::ModuleProtected(int module) {
    // The number is tested first because it is used as an index, one lower than the module number.
    return IsModuleNumber(module) && Comun::Options().clbPasswordFunciones[module - 1];
}

bool TFormPrincipal::StartupPasswordAsked() { return Comun::Options().chbPasswordGeneral; }
bool TFormPrincipal::TrayCloseEnabled() { return OpcBarraTareasCerrar->isEnabled(); }

bool TFormPrincipal::AskModulePassword(const std::string& caption) {
    return Password::AskAccessCode(caption, Comun::GetPasswordToken(), GetPasswordKey(), false, 2);
}

void TFormPrincipal::PushBusyCursor() { UtilSistema::PushCursor(UtilSistema::crHourGlass); }
void TFormPrincipal::PopBusyCursor() { UtilSistema::PopCursor(); }

void TFormPrincipal::LockClientRedraw() {
    // Locks nest, and only the outermost pair switches painting: after two locks and one unlock
    // the area is still frozen. UnlockClientRedraw ignores a surplus call, so the count does not
    // go below zero.
    if (redrawLocks_++ == 0) MdiArea->setUpdatesEnabled(false);
}

void TFormPrincipal::UnlockClientRedraw() {
    if (redrawLocks_ == 0) return;
    if (--redrawLocks_ == 0) {
        MdiArea->setUpdatesEnabled(true);
        MdiArea->update();
    }
}

// Everything waiting in the queue runs here, including a click on close. Code that continues after
// this call has to test its state again, as AfterStartup does with closingAccepted_.
void TFormPrincipal::ProcessMessages() { QCoreApplication::processEvents(); }

void TFormPrincipal::AfterModuleChange() {
    UpdateWindowActions();
    const int module = ActiveChildModule();
    // Refreshed after each module change, and set to nullptr when no module is in front, so that
    // commands are not aimed at a window that has closed.
    Comun::Globals().CommandTargetForm = module != 0 ? FindModuleWindow(module) : nullptr;
    UpdateModuleTabs();
}

std::string TFormPrincipal::Caption() { return ui::S(windowTitle()); }
void TFormPrincipal::SetCaption(const std::string& caption) { setWindowTitle(ui::Q(caption)); }
bool TFormPrincipal::WindowVisible() { return isVisible(); }
void TFormPrincipal::SetWindowEnabled(bool enabled) { setEnabled(enabled); }
void TFormPrincipal::SendOpenModule(int module) { SendAppMessage(this, WM::kOpenModule, module, 1); }

void TFormPrincipal::UpdateWindowActions() { ApplyActionStates(); }

void TFormPrincipal::UpdateModuleTabs() {
    tabEventsEnabled_ = false;
    // The flag is switched back on when the scope is left, also by an exception. It has to be off
    // meanwhile: showing, hiding and selecting tabs emits currentChanged, and cxPCModulosChange
    // would take that for a click and open a module.
    struct TOn {
        bool& flag;
        ~TOn() { flag = true; }
    } on{tabEventsEnabled_};
    const bool windows = AnyModuleWindow();
    cxPCModulos->setVisible(Comun::Options().chbBarraModulosAbiertos && windows);
    for (int module = kFirstModule; module <= kLastModule; ++module)
        cxPCModulos->setTabVisible(module - 1, ModuleWindowExists(module));
    if (const int active = ActiveChildModule(); active != 0) cxPCModulos->setCurrentIndex(active - 1);
    // The bar's height follows the tabs it shows.
    cxPCModulos->updateGeometry();
}

void TFormPrincipal::ShowModuleMenu() {
    QMenu* entry = nullptr;
    // The entry of a closing window counts as none, so its menu leaves the bar before the window
    // that supplies it is gone.
    if (QMdiSubWindow* active = MdiArea->activeSubWindow())
        if (auto* window = qobject_cast<tFormMdi*>(active->widget()); window != nullptr && !window->Closing)
            entry = window->MainMenuEntry;
    if (moduleMenu_ == entry) return;
    if (moduleMenu_) MainMenu->removeAction(moduleMenu_->menuAction());
    moduleMenu_ = entry;
    if (entry == nullptr) return;
    const auto favourites = menus_.find("OpcFavPpal");
    // The module's menu goes directly before the favourites, or at the end of the bar if that menu
    // is not there.
    if (favourites != menus_.end()) MainMenu->insertMenu(favourites->second->menuAction(), entry);
    else MainMenu->addMenu(entry);
}

void TFormPrincipal::cxPCModulosChange(int index) {
    if (!tabEventsEnabled_ || !AnyModuleWindow() || index < 0) return;
    // Choosing a tab activates an existing window; create is false. The tab of the module already
    // in front needs nothing.
    if (index + 1 != ActiveChildModule()) OpenModule(index + 1, false, false);
}

void TFormPrincipal::OpcSiguienteModuloClick() {
    if (ModuleSubWindows().size() < 2) return;
    const int active = ActiveChildModule();
    // Goes round the modules after the active one and takes the first with a visible tab. With six
    // modules and module 5 active, step 1 gives (5 - 1 + 1) % 6 + 1 = 6 and step 2 wraps to 1. The
    // last step stops short of the active module itself.
    for (int step = 1; step < kLastModule; ++step) {
        const int module = (active - 1 + step) % kLastModule + 1;
        if (cxPCModulos->isTabVisible(module - 1)) {
            OpenModule(module, false, false);
            return;
        }
    }
}

void TFormPrincipal::AccRestaurarVentanasExecute() {
    if (!startupFinished_) return;
    update();
    // Restoring several windows activates one after another, and each activation would ask the
    // opener for its module. Opening stays off until the pending messages are processed as well,
    // and the guard switches it on again even after an error. One call for the current module
    // afterwards settles which window is in front.
    opener_.OpeningAllowed = false;
    {
        struct TAllow {
            TModuleOpener& opener;
            ~TAllow() { opener.OpeningAllowed = true; }
        } allow{opener_};
        for (QMdiSubWindow* window : ModuleSubWindows())
            if (window->isMinimized()) window->showNormal();
        ProcessMessages();
    }
    if (ModuleWindowExists(opener_.CurrentModule())) OpenModule(opener_.CurrentModule(), false, false);
}

void TFormPrincipal::ShowAboutBox() {
    TFormAcercade about(ProgramShell(), this);
    about.FinishCreation();
    ui::CurrentDialogs().ExecModal(about);
}

// --- Keys and placement ------------------------------------------------------------------------------------

void TFormPrincipal::keyPressEvent(QKeyEvent* e) {
    // The main window does not close on Escape as a dialog would.
    if (e->key() == Qt::Key_Escape) {
        // The key is marked as not used and kept from the base class.
        e->ignore();
        return;
    }
    tFormBase::keyPressEvent(e);
}

}  // namespace vesora
