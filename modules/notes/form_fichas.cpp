// The cards window's widgets, actions and wiring.
#include "modules/notes/form_fichas.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <chrono>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "data/scope_exit.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "foundation/windows/memo_grid.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/common/document_page.h"
#include "modules/calendar/common/module_menu.h"
#include "modules/calendar/common/record_view_rows.h"
#include "modules/contacts/contact_filters.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/form_selec_informe_fichas.h"
#include "modules/notes/history_widgets.h"
#include "modules/notes/history_window_parts.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "modules/notes/info_panel_pages.h"
#include "modules/notes/record_pages.h"
#include "modules/notes/workbook_book.h"
#include "platform/db/field.h"
#include "platform/grid/record_view.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using namespace Fichas;

// The information pages' menu items, in page order.
const char* const kInfoItems[kCardInfoPages] = {
    "Información completa", "&Información y notas", "Confidencial",          "N&otas",  "Historial",
    "Documento de texto",   "Hoja de cálculo",      "&Documento incrustado", "Imagen",  "&Ninguna",
};

// The index is the order number: BuildActions makes item i call SetOrder(i), and ShowOrder ticks
// item i when CurrentCardOrder is i. A text moved here without renumbering the orders would start
// the wrong sort.
const char* const kOrderItems[kCardOrders] = {"Ordenar por gr&upo", "Ordenar por &descripción",
                                              "Ordenar por f&echa"};

// The confidential memo: four cells a row, the last two protected.
tGridMemo::TOptions ConfidentialGridOptions() {
    // The column numbers count from 1, so {3, 4} are "Texte" and "Additionnel", and the widths add
    // up to 100 (30 + 28 + 28 + 14). The permission check and the stored layout are missing here
    // because they need the window; the constructor adds them.
    tGridMemo::TOptions options;
    options.Titles = {"Nom", "Texte (sans protection)", "Texte", "Additionnel"};
    options.WidthPercents = {30, 28, 28, 14};
    options.ProtectedColumns = {3, 4};
    return options;
}

// A header whose section of the current order shows its title in bold.
class TOrderHeader : public QHeaderView {
public:
    // A header view made by hand is not clickable by default, unlike the one a table creates for
    // itself. Without this call sectionClicked would not be emitted and a click on a title could
    // not change the order.
    explicit TOrderHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }
    // Logical index of the column to draw in bold, set by ShowOrder; -1 matches no section.
    int BoldSection = -1;

protected:
    // The bold flag is set for each section, on or off, and the painter is restored afterwards
    // because the same painter goes on to draw the other sections.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        QFont font = painter->font();
        font.setBold(logicalIndex == BoldSection);
        painter->setFont(font);
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }
};

// A field the dataset does not have and a null field both read as an empty string, so callers can
// treat "no text" as one case and need not test the field first.
std::string FieldText(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}


// The access options of the guard, from the program's options.
TAccessOptions GuardOptions() {
    // Built anew at each call, so the guard works with the options as they are at that moment. The
    // module numbers start at 1 and the option list at 0, hence kCardsModule - 1.
    const TOptionRecord& options = Comun::Options();
    TAccessOptions access;
    access.ProtectWithPassword = options.chbPasswordCampos;
    access.Minutes = options.edMinutosClaveCampos;
    access.PasswordDefined = options.PasswordStored;
    access.CardsProtected = options.clbPasswordFunciones[kCardsModule - 1];
    access.NoticeEnabled = options.ShowConfidentialNotice;
    return access;
}

}  // namespace

// The order of the steps matters. Actions come first because the toolbar and menus hold them;
// widgets come next; then the query's handlers are chained and the query is opened; only then are
// the memo grid made and the stored order, page and sizes shown, since showing them reads the open
// query and nearly every widget.
TFormFichas::TFormFichas(QWidget* owner, TFormModuloDatos& data, TCardsWindowServices services)
    : tFormMdi(owner, kCardsModule),
      data_(data),
      query_(data.Dataset("QryFichas")),
      services_(std::move(services)) {
    setObjectName("FormFichas");
    setWindowTitle(" Gestion des fiches");
    DataModule = &data;
    HelpContext = 3810;
    AnswerMessage(WM::kApplyAppearance, [this] { ApplyAppearance(); });
    AnswerMessage(WM::kCardGroups, [this] { GroupsChanged(); });

    // The guard counts its minutes on the steady clock, which does not jump when the system's date
    // or time is changed.
    guard_.MonotonicMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    guard_.AskPassword = [](const std::string& caption) {
        return Password::AskAccessCode(caption, Comun::GetPasswordToken(), GetPasswordKey(), false, 2);
    };
    // The answer counts as true only when the notice returns 1. Without the common form there is
    // no image list and a null pointer is passed.
    guard_.ShowNotice = [](bool& showAgain) {
        TFormComun* comun = FormComun();
        const ui::ImageList* images = comun != nullptr ? &comun->ilEdicion : nullptr;
        return AvisoOpcional::ShowOptionalNotice(std::string(kNoticeTitle) + " ", Versiones::GetProgramTitle(),
                                                 kNoticeGroup, kNoticeText, kNoticeEdit, kNoticeDontEdit,
                                                 &showAgain, true, images, 131, 2, 22) == 1;
    };
    // Written to the program's options, where GuardOptions reads NoticeEnabled, so the next access
    // check already runs without the notice.
    guard_.NoticeSwitchedOff = [] { Comun::Options().ShowConfidentialNotice = false; };

    BuildActions();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QToolBar(this);
    tools->setObjectName("ToolBar");
    for (QAction* action : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccInformes, AccFiltrar,
                            AccSuprimirFiltro, AccOrden, AccVentanaInfo})
        tools->addAction(action);
    luFichasGrupos = new QComboBox(this);
    luFichasGrupos->setObjectName("luFichasGrupos");
    tools->addWidget(luFichasGrupos);
    tools->addAction(AccSuprimirGrupo);
    // Called once the actions are on the toolbar: BuildMenus asks the toolbar for the buttons of
    // AccCrear and AccEliminar, and widgetForAction gives null for an action that has not been
    // added yet.
    BuildMenus(*tools);
    outer->addWidget(tools);

    auto* across = new QSplitter(Qt::Horizontal, this);
    across->setObjectName("SplitterGrupos");
    BuildGroupList(across);
    auto* splitter = new QSplitter(Qt::Vertical, across);
    splitter->setObjectName("Splitter");
    splitter->setChildrenCollapsible(false);
    DbGrid = new TDBGrid(splitter);
    DbGrid->setObjectName("DbGrid");
    // ShowOrder casts the grid's horizontal header to TOrderHeader without a check, so the grid
    // must keep this header for as long as the window lives.
    auto* header = new TOrderHeader(DbGrid);
    DbGrid->setHorizontalHeader(header);
    // sGrupo has to stay the first column: ApplyGroupFilter hides and shows the group column by
    // its index, 0.
    DbGrid->SetColumns({{"sGrupo", "Groupe"}, {"Descripcion", "Description"}, {"Fecha", "Date"},
                        {"sVinculo", "Lien"}});
    DbGrid->SetDataSource(data_.GetModuleDataSource(kCardsModule));
    Historial::ShowKeyColumns(*DbGrid, {"Descripcion"}, "");
    TControlEvents::Of(DbGrid).PopupMenu = MenuGrid;
    DbGrid->installEventFilter(this);
    splitter->addWidget(DbGrid);
    BuildInfoPanel(splitter);
    across->addWidget(splitter);
    // Only the right side stretches, so extra width goes to the cards and the group list keeps its
    // own.
    across->setStretchFactor(1, 1);
    outer->addWidget(across, 1);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    outer->addWidget(PanelNumReg);

    // The combo is the one place that holds the chosen group. The tree and the "remove group
    // filter" action only change its index, and this signal then applies the filter.
    connect(luFichasGrupos, &QComboBox::currentIndexChanged, this, [this] { ApplyGroupFilter(); });
    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEditar->trigger(); });
    // The clicked column is turned into an order through its field name; a column that corresponds
    // to no order leaves the list as it is.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& columns = DbGrid->Columns();
        if (section < 0 || section >= int(columns.size())) return;
        if (const auto order = CardOrderOfColumn(columns[section].FieldName)) SetOrder(*order);
    });

    // The query's handlers, the module's own still run first.
    savedHandlers_ = {query_.AfterOpen, query_.AfterPost, query_.AfterDelete, query_.AfterScroll};
    // The lambda keeps its own copy of the earlier handler, which may be empty, and runs it before
    // the window's part. savedHandlers_ holds the same four in the sequence open, post, delete,
    // scroll; the destructor puts them back by those indexes, so the two lists must stay in step.
    auto chain = [](TDataSetNotifyEvent own, std::function<void()> mine) {
        return [own, mine](TDataSet* dataSet) {
            if (own) own(dataSet);
            mine();
        };
    };
    query_.AfterOpen = chain(savedHandlers_[0], [this] { ShowCount(); });
    query_.AfterPost = chain(savedHandlers_[1], [this] { ShowCount(); });
    query_.AfterDelete = chain(savedHandlers_[2], [this] { ShowCount(); });
    query_.AfterScroll = chain(savedHandlers_[3], [this] { UpdateRecordInfo(); });

    // The card's sheet loads once the cursor rested 250 ms on it.
    sheetTimer_ = InfoPages::WireSheetLoad(sheet_, 250, *book_, data_.DataSet("TblBlobs"), kCardsModule,
                                           [this] { return SheetState(); });

    // The editor works on the same query as the list. A move made in it, or by Find and Locate
    // called from it, therefore moves the list's cursor too, and the information panel follows
    // through AfterScroll.
    editor_ = std::make_unique<TFormEditarFichas>(data_, query_, this);
    // The editor asks the same guard as the memo grid of this window, so both share one access
    // state.
    editor_->CheckConfidentialAccess = [this] { return CheckConfidentialAccess(); };
    editor_->Pages().OpenLink = services_.OpenLink;
    editor_->EditGroups = [this] { AccEditarFichasGrupos->trigger(); };
    editor_->FindCard = [this](bool repeat) { Find(repeat); };
    editor_->LocateCard = [this] { Locate(); };

    const TCardsWindowState state = ReadCardsWindowState(Comun::Options());
    // Kept rebuild: the data module records the order and the condition.
    data_.RebuildCardsQuery(query_, state.Order, "", true);
    // The combo starts with no group chosen, so the query must start without a group filter to
    // agree with it.
    query_.SetFiltered(false);
    // Opened before ReloadGroupTree, which reads the groups only from an active table and would
    // otherwise build an empty tree and an empty combo.
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    if (!groups.Active()) groups.Open();
    if (!query_.Active()) query_.Open();

    // Made only when the query is open. The 4 matches the four titles of ConfidentialGridOptions,
    // and Layout points at the record in the program's options itself, not at a copy.
    memoGrid_ = std::make_unique<tGridMemo>(PanelConfidencial, query_, "mConfidencial", 4, [this] {
        tGridMemo::TOptions options = ConfidentialGridOptions();
        options.Permission = [this] { return CheckConfidentialAccess(); };
        options.Layout = &Comun::Options().CardsMemoConfidential;
        return options;
    }());

    ReloadGroupTree();
    ilGrupos = &groupImages_;
    RebuildGroupTree = [this] { ReloadGroupTree(); };
    // This path goes straight to SelectGroupNode, so the treeClick_ test that mouse clicks must
    // pass does not apply to it.
    OnGroupClick = [this] {
        if (lbGrupos->currentItem() != nullptr) SelectGroupNode(lbGrupos->currentItem()->data(0, Qt::UserRole).toInt());
    };

    // A stored height of zero or less is replaced by 200 pixels, so the panel does not open
    // without any height.
    panel_.Height = state.InfoHeight > 0 ? state.InfoHeight : 200;
    PanelListaGrupos->setVisible(state.GroupsVisible);
    // The splitter may not have its final width yet. With a stored list width of 250 and a
    // splitter 100 wide, the second size would be -150; the lower limit makes it 1, and Qt shares
    // out the real width later.
    if (state.GroupsWidth > 0) across->setSizes({state.GroupsWidth, std::max(1, across->width() - state.GroupsWidth)});
    ShowOrder();
    // This also fills the panel through UpdateRecordInfo, so the memo grid, the book and the menus
    // must exist by now.
    ShowInfoPage(state.Page);
    ShowCount();
    // Its record view and sheet page print on Letter paper.
    AddPrinter(report::TQRPaperSize::Letter);
    SetupModuleWindow();
}

// Members are destroyed after this body and the child widgets later still, in the base class. So
// everything that reads the query or calls back into the window is detached here first, then the
// datasets are closed, and last the query gets its own handlers back.
TFormFichas::~TFormFichas() {
    // First of all, because the timer's callback asks SheetState and loads into book_, which are
    // about to go.
    sheetTimer_.reset();
    FormIconoOle->DataSet = nullptr;
    // Without a parent the widget is no longer deleted together with the page that showed it.
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    memoGrid_.reset();
    cxVerticalGrid->SetDataSource(nullptr);
    DbGrid->SetDataSource(nullptr);
    // The editor holds references to the query and callbacks into this window, so it goes while
    // both are still usable.
    editor_.reset();
    // An exception must not leave a destructor. If closing fails, it is swallowed here and the
    // handlers below are still restored.
    try {
        query_.Close();
        data_.Dataset("TblFichasGrupos").Close();
    } catch (...) {
    }
    // The query belongs to the data module and goes on after this window. The chained handlers
    // capture this window, so one left in place would run on a destroyed object at the next open
    // or scroll.
    query_.AfterOpen = savedHandlers_[0];
    query_.AfterPost = savedHandlers_[1];
    query_.AfterDelete = savedHandlers_[2];
    query_.AfterScroll = savedHandlers_[3];
}

void TFormFichas::BuildActions() {
    AccVer = Historial::MakeAction(this, "AccVer", "&Ver fichas", QKeySequence("Ctrl+J"));
    AccEditar = Historial::MakeAction(this, "AccEditar", "&Editar ficha");
    AccCrear = Historial::MakeAction(this, "AccCrear", "&Añadir ficha", QKeySequence(Qt::Key_Insert));
    AccCopiar = Historial::MakeAction(this, "AccCopiar", "Copiar la ficha actual", QKeySequence("Alt+Ins"));
    AccEliminar = Historial::MakeAction(this, "AccEliminar", "E&liminar ficha", QKeySequence(Qt::Key_Delete));
    AccInformes = Historial::MakeAction(this, "AccInformes", "&Informes", QKeySequence("Ctrl+P"));
    AccBuscar = Historial::MakeAction(this, "AccBuscar", "&Buscar registro", QKeySequence("Ctrl+F"));
    AccRepBuscar = Historial::MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda", QKeySequence("Ctrl+R"));
    // Repeating needs a text; Find enables the action after a search has left one in the search
    // box.
    AccRepBuscar->setEnabled(false);
    AccLocalizar = Historial::MakeAction(this, "AccLocalizar", "&Localizar registro", QKeySequence("Ctrl+L"));
    AccFiltrar = Historial::MakeAction(this, "AccFiltrar", "&Filtrar", QKeySequence("Ctrl+T"));
    // The tick stands for "a free filter is active". Qt flips it at each click, so the handler
    // below sets it again from freeFilter_.
    AccFiltrar->setCheckable(true);
    AccSuprimirFiltro = Historial::MakeAction(this, "AccSuprimirFiltro", "&Suprimir Filtro");
    AccSuprimirGrupo = Historial::MakeAction(this, "AccSuprimirGrupo", "Suprimir filtro de gru&pos");
    AccOrden = Historial::MakeAction(this, "AccOrden", "&Orden");
    AccEditarFichasGrupos = Historial::MakeAction(this, "AccEditarFichasGrupos", "Editar grupos de &fichas");
    AccVentanaInfo = Historial::MakeAction(this, "AccVentanaInfo", "Ventana de In&formación");
    BtnAccion = Historial::MakeAction(this, "BtnAccion", "Lien");
    BtnAccion->setToolTip("Exécuter l'application associée au lien");
    for (QAction* action : {AccSuprimirFiltro, AccSuprimirGrupo}) action->setEnabled(false);
    // A shortcut needs a widget of the window that holds its action. AccBuscar, AccRepBuscar and
    // AccLocalizar have no toolbar button, so the window itself holds them.
    addActions({AccVer, AccCopiar, AccInformes, AccBuscar, AccRepBuscar, AccLocalizar, AccFiltrar});

    MenuOrden = new QMenu(this);
    MenuOrden->setObjectName("MenuOrden");
    for (int order = 0; order < kCardOrders; ++order) {
        QAction* item = MenuOrden->addAction(QString::fromUtf8(kOrderItems[order]));
        item->setObjectName(QString("OpcOrden%1").arg(order));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, order] {
            SetOrder(order);
            // A click on the current order would otherwise take its tick away.
            ShowOrder();
        });
    }
    AccOrden->setMenu(MenuOrden);

    // The editor's modes, as these handlers use them: 0 views, 1 edits, 2 adds and 3 deletes. A
    // copy is mode 2 with the copying flag.
    connect(AccVer, &QAction::triggered, this, [this] { RunEditor(0); });
    connect(AccEditar, &QAction::triggered, this, [this] {
        // Does nothing while the group list has the focus, so a command given there does not open
        // a card the user is not working on.
        if (lbGrupos->hasFocus()) return;
        RunEditor(1);
    });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(2); });
    connect(AccCopiar, &QAction::triggered, this, [this] { RunEditor(2, true); });
    connect(AccEliminar, &QAction::triggered, this, [this] {
        // The Delete key reaches this action from the group list as well; without this test it
        // would start deleting the current card.
        if (lbGrupos->hasFocus()) return;
        RunEditor(3);
    });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (ProgramMinimised() || !HasRecords()) return;
        // The dialog gets the window's own query and may leave it in another order or on another
        // card, so the order marks and the panel are refreshed when it closes.
        TFormSelecInformeFichas dialog(data_, query_, this);
        dialog.ShowReportDialog();
        ShowOrder();
        UpdateRecordInfo();
    });
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] { Locate(); });
    connect(AccFiltrar, &QAction::triggered, this, [this] {
        // Undoes the tick Qt has just flipped, so that it is right while the dialog is open and
        // also after the early return below.
        AccFiltrar->setChecked(!freeFilter_.empty());
        // An empty list can be the result of the filter itself. It must then still be possible to
        // edit the condition; only an empty list without a filter stops here.
        if (freeFilter_.empty() && !HasRecords()) return;
        TFormPedirFiltro dialog(this);
        // The dialog edits a copy, so cancelling leaves freeFilter_ and the query as they were.
        std::string condition = freeFilter_;
        if (dialog.Execute(&query_, condition)) SetFreeFilter(condition);
        AccFiltrar->setChecked(!freeFilter_.empty());
        FocusGrid();
    });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetFreeFilter(""); });
    // Emptying the combo is enough: its index change runs ApplyGroupFilter, which finds no group
    // and takes the filter off.
    connect(AccSuprimirGrupo, &QAction::triggered, this, [this] { luFichasGrupos->setCurrentIndex(-1); });
    connect(AccOrden, &QAction::triggered, this, [this] { SetOrder(NextCardOrder(data_.CurrentCardOrder)); });
    // The window does not edit the groups itself; it posts a message to the main window and, when
    // there is none, does nothing.
    connect(AccEditarFichasGrupos, &QAction::triggered, this, [this] {
        if (MainWindow) PostAppMessage(MainWindow, WM::kCardGroups);
    });
    // Steps through the pages in turn; the remainder takes the last page back to page 0.
    connect(AccVentanaInfo, &QAction::triggered, this,
            [this] { ShowInfoPage((panel_.Page + 1) % kCardInfoPages); });
    // Reads the link from mVinculo, not from the sVinculo column the list shows. Nothing happens
    // when the link gives no address or when no OpenLink service was passed to the window.
    connect(BtnAccion, &QAction::triggered, this, [this] {
        const std::string link = FieldText(query_, "mVinculo");
        const std::string uri = LinkUri(link);
        if (!uri.empty() && services_.OpenLink) services_.OpenLink(uri);
    });
}

void TFormFichas::BuildMenus(QToolBar& tools) {
    TFormComun* comun = FormComun();
    // This action belongs to the common form and is null without it, so each menu below tests it
    // before adding it.
    QAction* shownRecords = comun != nullptr ? comun->Action("AccBorrarDisponibles") : nullptr;
    MenuNuevo = new QMenu(this);
    MenuNuevo->setObjectName("MenuNuevo");
    MenuNuevo->addActions({AccCrear, AccCopiar});
    // The state is worked out as the menu opens, from the query as it is then.
    connect(MenuNuevo, &QMenu::aboutToShow, this, [this] { AccCopiar->setEnabled(query_.Active() && !query_.IsEmpty()); });
    MenuBorrar = new QMenu(this);
    MenuBorrar->setObjectName("MenuBorrar");
    MenuBorrar->addAction(AccEliminar);
    if (shownRecords != nullptr) MenuBorrar->addAction(shownRecords);
    connect(MenuBorrar, &QMenu::aboutToShow, this, [this] { EnableDeleteShown(); });
    // Puts a drop-down arrow beside the two buttons: the button itself still runs its action, and
    // the arrow opens the menu.
    for (const auto& [action, menu] : {std::pair{AccCrear, MenuNuevo}, std::pair{AccEliminar, MenuBorrar}})
        if (auto* button = qobject_cast<QToolButton*>(tools.widgetForAction(action))) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }

    MainMenuEntry = new QMenu(QStringLiteral("&Fichas"), this);
    MainMenuEntry->setObjectName("OpcFichas");
    MainMenuEntry->addActions({AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar});
    if (shownRecords != nullptr) MainMenuEntry->addAction(shownRecords);
    MainMenuEntry->addSeparator();
    MainMenuEntry->addAction(AccInformes);
    MainMenuEntry->addSeparator();
    MainMenuEntry->addActions({AccBuscar, AccRepBuscar, AccLocalizar});
    MainMenuEntry->addSeparator();
    MainMenuEntry->addActions({AccFiltrar, AccSuprimirFiltro, AccSuprimirGrupo});
    MainMenuEntry->addSeparator();
    // This submenu and OpcVentanaInfo stay empty here. showEvent copies the items of MenuOrden and
    // MenuInfo into them, and until then TickMenuCopies finds nothing to tick.
    OpcOrden = MainMenuEntry->addMenu(QStringLiteral("&Orden"));
    OpcOrden->setObjectName("OpcOrden");
    MainMenuEntry->addAction(AccEditarFichasGrupos);
    OpcVentanaInfo = MainMenuEntry->addMenu(QStringLiteral("Ventana de In&formación"));
    OpcVentanaInfo->setObjectName("OpcVentanaInfo");
    connect(MainMenuEntry, &QMenu::aboutToShow, this, [this] { EnableDeleteShown(); });

    // The list's pop-up: the card commands, the common menus over the
    // current card (the base fills their items when the window is set up),
    // and the column layout commands the base adds at the end.
    MenuGrid = ModuleMenu::MakeGridMenu(*this, {AccVer, AccEditar, AccCrear, AccCopiar, AccBuscar}, *AccEditar,
                                        {AccEliminar, AccInformes}, true);
}

void TFormFichas::EnableDeleteShown() {
    TFormComun* comun = FormComun();
    QAction* shown = comun != nullptr ? comun->Action("AccBorrarDisponibles") : nullptr;
    if (shown == nullptr) return;
    // Deleting the listed cards makes sense only when they are some of the
    // table's, not all of them.
    const int listed = query_.Active() ? query_.RecordCount() : 0;
    // With 120 cards in the table, a list of 30 enables the command; a list of 0 or of all 120
    // disables it.
    shown->setEnabled(listed > 0 && listed < data_.GetModuleRecordCount(kCardsModule));
}

// Carries the ticks over by position, so a copy must have its items in the same sequence as its
// source. The loop ends at the shorter list, which covers the time before the copies are filled.
void TFormFichas::TickMenuCopies() {
    for (const auto& [source, copy] : {std::pair{MenuOrden, OpcOrden}, std::pair{MenuInfo, OpcVentanaInfo}}) {
        const QList<QAction*> from = source->actions();
        const QList<QAction*> to = copy->actions();
        for (int i = 0; i < from.size() && i < to.size(); ++i) to[i]->setChecked(from[i]->isChecked());
    }
}

// Builds the tree and its pop-up menu without any nodes; ReloadGroupTree fills it once the group
// table is open.
void TFormFichas::BuildGroupList(QSplitter* splitter) {
    PanelListaGrupos = new QWidget(splitter);
    PanelListaGrupos->setObjectName("PanelListaGrupos");
    auto* layout = new QVBoxLayout(PanelListaGrupos);
    layout->setContentsMargins(0, 0, 0, 0);
    lbGrupos = new QTreeWidget(PanelListaGrupos);
    lbGrupos->setObjectName("lbGrupos");
    lbGrupos->setHeaderHidden(true);
    lbGrupos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Two filters are needed because Qt sends mouse events to the viewport and key events to the
    // tree itself; eventFilter tells them apart by the watched object.
    lbGrupos->viewport()->installEventFilter(this);
    lbGrupos->installEventFilter(this);
    connect(lbGrupos, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { GroupNodeChosen(item); });
    layout->addWidget(lbGrupos);
    auto* menu = new QMenu(lbGrupos);
    menu->setObjectName("MenuListaGrupos");
    menu->addAction(AccSuprimirGrupo);
    menu->addAction(AccEditarFichasGrupos);
    menu->addAction(QStringLiteral("Développer tout"), lbGrupos, &QTreeWidget::expandAll);
    menu->addAction(QStringLiteral("Réduire tout"), lbGrupos, &QTreeWidget::collapseAll);
    // Only hides the panel. SaveSettings stores that state, so the list is still hidden when the
    // window is next created.
    menu->addAction(QStringLiteral("Cacher la liste"), this, [this] { PanelListaGrupos->hide(); });
    lbGrupos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbGrupos, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(lbGrupos->viewport()->mapToGlobal(at)); });
    splitter->addWidget(PanelListaGrupos);
}

// Pages are added to pcInfo in page-number order, and the rest of the window uses the page number
// as the index. A page added or moved here needs the same change in kInfoItems and in the list of
// page names in UpdateRecordInfo.
void TFormFichas::BuildInfoPanel(QSplitter* splitter) {
    const InfoPages::TPanel panel = InfoPages::AddPanel(*splitter);
    PanelInfo = panel.PanelInfo;
    TabsInfo = panel.TabsInfo;
    pcInfo = panel.pcInfo;
    BuildRecordView();
    pcInfo->addWidget(cxVerticalGrid);
    const InfoPages::TLinkNotesPage value = InfoPages::AddLinkNotesPage(*pcInfo, "edVinculo", BtnAccion, true);
    edVinculo = value.Link;
    LblValor = value.Details;
    mNotas = value.Notes;

    // Stays empty for now; the constructor makes the memo grid on this panel when the query is
    // open.
    PanelConfidencial = new QWidget;
    PanelConfidencial->setObjectName("PanelConfidencial");
    new QVBoxLayout(PanelConfidencial);
    pcInfo->addWidget(PanelConfidencial);

    const InfoPages::TNotesPage notes = InfoPages::AddNotesPage(*pcInfo);
    LblNotasSolo = notes.LblNotasSolo;
    mNotasSolo = notes.mNotasSolo;

    DbGridHistorial = new TDBGrid;
    DbGridHistorial->setObjectName("DbGridHistorial");
    DbGridHistorial->SetColumns({{.FieldName = "sFecha", .Title = "Date"},
                                 {.FieldName = "sGrupo", .Title = "Groupe"},
                                 {.FieldName = "sDescripcion", .Title = "Description"},
                                 {.FieldName = "FechaModif", .Title = "Modifié le"}});
    DbGridHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGridHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Editing a history entry is the common form's command; without that form, or without the
    // action, the double click does nothing.
    connect(DbGridHistorial, &QAbstractItemView::doubleClicked, this, [] {
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarHistorial")) edit->trigger();
    });
    pcInfo->addWidget(DbGridHistorial);

    mDocRtf = InfoPages::AddDocumentPage(*pcInfo);
    // The book must exist before its page, which takes it by reference. book_ owns it, and
    // cxSSBook is only a second pointer to it, cleared in the destructor.
    book_ = std::make_unique<notes::TWorkbookBook>("cxSSBook");
    HojaCalcPage = InfoPages::AddSheetPage(*pcInfo, *book_);
    cxSSBook = book_.get();

    auto* olePage = new QWidget;
    auto* oleLayout = new QVBoxLayout(olePage);
    LblNumBytesOle = new QLabel(olePage);
    LblNumBytesOle->setObjectName("LblNumBytesOle");
    oleLayout->addWidget(LblNumBytesOle);
    auto* panelOle = new QWidget(olePage);
    panelOle->setObjectName("PanelOle");
    FormIconoOle = new TFormIconoOle(services_.OleServices, panelOle);
    (new QVBoxLayout(panelOle))->addWidget(FormIconoOle);
    oleLayout->addWidget(panelOle, 1);
    pcInfo->addWidget(olePage);

    const InfoPages::TPicturePane picture = InfoPages::AddPicturePage(*pcInfo);
    Imagen = picture.Imagen;
    LblNumBytesImg = picture.LblNumBytesImg;
    // The last page shows nothing but still needs a widget, so that its number has an index in the
    // stack.
    pcInfo->addWidget(new QWidget);  // none

    MenuInfo = InfoPages::BuildInfoMenu(*this, std::vector<const char*>(std::begin(kInfoItems), std::end(kInfoItems)),
                                        *TabsInfo, [this](int page) { ShowInfoPage(page); });
    AccVentanaInfo->setMenu(MenuInfo);
}

// Lays out the rows once. The values appear only while the "complete information" page is shown,
// since ShowInfoPage attaches and detaches the data source.
void TFormFichas::BuildRecordView() {
    TRecordViewRows rows(query_, 170);
    cxVerticalGrid = rows.View();
    const std::vector<std::string>& names = Comun::ModuleNamesSingular();
    // The category bears the module's singular name, and "Fiche" when the list of names is too
    // short to hold one for this module.
    grid::TRecordViewRow* card =
        rows.Category("catFicha", std::size_t(kCardsModule) < names.size() ? names[kCardsModule] : "Fiche");
    rows.Editor(card, "Descripcion");
    rows.Editor(card, "sGrupo");
    // The row's button triggers the same action as the link page, so a link is read and opened in
    // one place only.
    UtilDevExpress::SetupMemoButtonRow(*rows.Editor(card, "sVinculo"), nullptr, -1,
                                       [this](int) { BtnAccion->trigger(); });
    rows.Editor(card, "Fecha");
    rows.ContactRow(card);
    // The data module masks the protected cells of this text.
    rows.Editor(rows.Category("catConfidencial", "Confidentiel"), "mConfidencial");
    grid::TRecordViewRow* various = rows.Category("catVarios", "Divers");
    rows.Editor(various, "Notas");
    UtilDevExpress::SetupAlignedTextRow(*rows.Editor(various, "NumHistoriales"), taCenter);
    UtilDevExpress::SetupBooleanImageRow(*rows.Editor(various, "fBlobOle"), nullptr, true, "", "Document attaché");
    rows.Editor(various, "FechaModif");
    UtilDevExpress::SetupImageRow(*rows.Editor(rows.Category("catImagen", "Image"), "Imagen"));
    cxVerticalGrid->Changed();
}

// Fills the tree and the combo from one reading of the group table, so both list the same groups.
// A closed table empties both.
void TFormFichas::ReloadGroupTree() {
    TDataSet& groups = data_.Dataset("TblFichasGrupos");
    std::vector<Direcciones::TGroupRow> rows;
    if (groups.Active()) {
        for (groups.First(); !groups.Eof(); groups.Next()) {
            Direcciones::TGroupRow row;
            row.IdGrupo = groups.FieldByName("IdGrupo")->AsInteger();
            row.Grupo = groups.FieldByName("Grupo")->AsString();
            // A null or absent parent leaves the row without one, as TGroupRow sets it up.
            if (const TField* parent = groups.FindField("pPadre"); parent != nullptr && !parent->IsNull())
                row.Parent = parent->AsInteger();
            if (const TField* icon = groups.FindField("IndIcono"); icon != nullptr && !icon->IsNull())
                row.IndIcono = icon->AsInteger();
            rows.push_back(row);
        }
    }
    const Direcciones::TGroupTree tree(rows, Comun::Options().chbIconoGrupoPadre);
    lbGrupos->clear();
    std::vector<QTreeWidgetItem*> items(tree.All().size(), nullptr);
    // Walks the tree level by level: order starts with the roots and grows as each node adds its
    // children. With roots 0 and 3, and 1 and 2 under 0, it runs 0, 3, 1, 2. A parent's item thus
    // exists before its children ask for it. The loop goes by index because push_back may move the
    // vector's storage.
    std::vector<int> order = tree.Roots();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Direcciones::TGroupTreeNode& node = tree.All()[order[k]];
        auto* item = node.ShownParent ? new QTreeWidgetItem(items[*node.ShownParent]) : new QTreeWidgetItem(lbGrupos);
        item->setText(0, QString::fromStdString(node.Row.Grupo));
        item->setData(0, Qt::UserRole, node.Row.IdGrupo);
        // The image number can be negative, and its absolute value is the picture. Zero, or a
        // number beyond the image list, leaves the node without an icon.
        if (const int image = std::abs(node.Image); image > 0 && image < groupImages_.Count())
            item->setIcon(0, groupImages_.Icon(image));
        items[order[k]] = item;
        for (int child : node.Children) order.push_back(child);
    }
    lbGrupos->expandAll();
    // The combo lists the groups by name; the key is IdGrupo.
    const QVariant chosen = luFichasGrupos->currentData();
    // Clearing and refilling the combo would otherwise emit index changes and run ApplyGroupFilter
    // in the middle of the refill. The blocker lasts to the end of the method, so putting the
    // choice back does not apply the filter either; GroupsChanged does that itself where it is
    // needed.
    const QSignalBlocker quiet(luFichasGrupos);
    luFichasGrupos->clear();
    // Sorted only after the tree has been drawn from the table's sequence. The comparison ignores
    // case, and groups with equal names keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return QString::fromStdString(a.Grupo).compare(QString::fromStdString(b.Grupo), Qt::CaseInsensitive) < 0;
    });
    for (const auto& row : rows) luFichasGrupos->addItem(QString::fromStdString(row.Grupo), row.IdGrupo);
    // The earlier choice is found again by key, since its position may have changed. If the group
    // no longer exists, findData gives -1 and the combo is left empty.
    luFichasGrupos->setCurrentIndex(chosen.isValid() ? luFichasGrupos->findData(chosen) : -1);
}

// Takes the click noted by eventFilter and clears it, so one press chooses at most once. An
// itemClicked signal without such a press is ignored.
void TFormFichas::GroupNodeChosen(QTreeWidgetItem* item) {
    const bool clicked = treeClick_;
    treeClick_ = false;
    if (!clicked || item == nullptr) return;
    // The node names its group by key: two groups may share a name.
    SelectGroupNode(item->data(0, Qt::UserRole).toInt());
    // Applying the filter moves the focus to the card list; this brings it back so that the user
    // can go on through the tree.
    if (PanelListaGrupos->isVisible()) lbGrupos->setFocus();
}

// Chooses the group through the combo. A key the combo does not have changes nothing.
void TFormFichas::SelectGroupNode(int group) {
    const int index = luFichasGrupos->findData(group);
    if (index < 0) return;
    // Setting the index the combo already has emits no signal, so the filter is applied directly
    // in that case.
    if (index == luFichasGrupos->currentIndex())
        ApplyGroupFilter();
    else
        luFichasGrupos->setCurrentIndex(index);  // applies the filter
}

bool TFormFichas::eventFilter(QObject* watched, QEvent* event) {
    // Only a click on a node's label or icon chooses it; a double click
    // chooses nothing.
    if (watched == lbGrupos->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The viewport's coordinates are the ones itemAt expects. A press on an empty part of
            // the tree gives null and is not counted as a click.
            QTreeWidgetItem* item = lbGrupos->itemAt(mouse->position().toPoint());
            treeClick_ = mouse->button() == Qt::LeftButton && item != nullptr;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // Qt sends this event in place of the second press. With the flag cleared, the click
            // that follows the second release is ignored by GroupNodeChosen.
            treeClick_ = false;
        }
    } else if (watched == DbGrid && event->type() == QEvent::KeyPress) {
        // Enter in the list edits the current card.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AccEditar->trigger();
            // The key is used up here, so the grid does not also act on it.
            return true;
        }
    } else if (watched == lbGrupos && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && lbGrupos->currentItem() != nullptr) {
            // Enter counts as a click on the current node; without the flag GroupNodeChosen would
            // return at once.
            treeClick_ = true;
            GroupNodeChosen(lbGrupos->currentItem());
            return true;
        }
    }
    // Mouse events are only observed, never stopped, so the tree still selects and expands its
    // nodes as usual.
    return tFormMdi::eventFilter(watched, event);
}

// Runs after each open, post and delete, and after the commands that change the list. The actions
// that need a card follow whether there is one; a closed query counts as 0 records.
void TFormFichas::ShowCount() {
    const bool rows = query_.Active() && !query_.IsEmpty();
    ShowRecordCount(static_cast<std::uint32_t>(query_.Active() ? query_.RecordCount() : 0));
    for (QAction* action : {AccVer, AccEditar, AccCopiar, AccEliminar, AccInformes, AccBuscar, AccLocalizar})
        action->setEnabled(rows);
    // The first card must be possible to add when the list is empty.
    AccCrear->setEnabled(true);
}

// Applies the combo's choice to the query, then brings the combo's colour, the group column, the
// tree and the panel into line with it. This filter is the dataset's own, apart from the free
// condition, which is built into the query by RebuildCardsQuery; the two can be active together.
void TFormFichas::ApplyGroupFilter() {
    // No choice counts as group 0, and a key of zero or less means no group filter.
    const int group = luFichasGrupos->currentIndex() >= 0 ? luFichasGrupos->currentData().toInt() : 0;
    const int groupColumn = 0;
    if (group <= 0) {
        query_.SetFiltered(false);
        luFichasGrupos->setPalette(QPalette());
        DbGrid->setColumnHidden(groupColumn, false);
        AccSuprimirGrupo->setEnabled(false);
        lbGrupos->setCurrentItem(nullptr);
    } else {
        const bool tree = Comun::Options().chbFiltroGruposJerarquico;
        // Kept for PaintGroupCombo, which can also run later from ApplyAppearance. The colour then
        // tells the filter in force, even if the option has been changed in the meantime.
        groupFilterTree_ = tree;
        // Reads the groups afresh, with only the key and the parent, which is all the subtree
        // needs. It is called only for the hierarchical filter; otherwise an empty text is passed.
        const Direcciones::TSubtreeFilter subtree = [this](int id) {
            TDataSet& groups = data_.Dataset("TblFichasGrupos");
            std::vector<Direcciones::TGroupRow> rows;
            for (groups.First(); !groups.Eof(); groups.Next()) {
                Direcciones::TGroupRow row;
                row.IdGrupo = groups.FieldByName("IdGrupo")->AsInteger();
                if (const TField* parent = groups.FindField("pPadre"); parent != nullptr && !parent->IsNull())
                    row.Parent = parent->AsInteger();
                rows.push_back(row);
            }
            return data_.BuildGroupSubtreeFilter(Direcciones::TGroupTree(rows, false), kCardsModule, id);
        };
        const TGroupFilter filter = CardGroupFilter(tree, group, tree ? subtree(group) : std::string());
        // The condition is set before filtering is turned on, so that the query is not first
        // filtered by the previous group.
        query_.SetFilter(filter.Filter);
        query_.SetFiltered(true);
        PaintGroupCombo();
        DbGrid->setColumnHidden(groupColumn, filter.HideGroupColumn);
        AccSuprimirGrupo->setEnabled(true);
        // Finds the node by key, so a choice made in the combo also shows in the tree. Setting the
        // current item in code emits no itemClicked, so this does not come back here.
        for (QTreeWidgetItemIterator it(lbGrupos); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == group) lbGrupos->setCurrentItem(*it);
    }
    ShowCount();
    UpdateRecordInfo();
    FocusGrid();
}

void TFormFichas::PaintGroupCombo() {
    if (luFichasGrupos->currentIndex() < 0) {
        luFichasGrupos->setPalette(QPalette());
        return;
    }
    // The combo tells an active filter: the information colour for a group
    // with its subgroups, light violet for a single group.
    QPalette palette = luFichasGrupos->palette();
    palette.setColor(QPalette::Base, groupFilterTree_ ? ui::ColorValueToQColor(Comun::Options().edColorControlesInfo)
                                                      : QColor(255, 218, 255));
    luFichasGrupos->setPalette(palette);
}

void TFormFichas::ApplyAppearance() {
    tFormMdi::ApplyAppearance();
    // The information colour is an option, so the combo is painted again in case it has changed.
    PaintGroupCombo();
    QPalette palette = PanelConfidencial->palette();
    palette.setColor(QPalette::Window, ui::ColorValueToQColor(Comun::Options().edColorControlesInfo));
    PanelConfidencial->setPalette(palette);
    // Without this a plain widget does not fill itself with the window colour set just above.
    PanelConfidencial->setAutoFillBackground(true);
    InfoPages::ShowTabLook(*TabsInfo, *LblNotasSolo);
    for (QWidget* notes : {static_cast<QWidget*>(mNotas), static_cast<QWidget*>(mNotasSolo)})
        Comun::StyleInfoPanel(*notes->parentWidget(), nullptr);
    // The description column reads the key-column look as it paints.
    DbGrid->viewport()->update();
}

// Choosing the current order returns before the query is rebuilt, which is why the menu handler
// calls ShowOrder itself. The free condition is passed along because the rebuilt query would
// otherwise lose it.
void TFormFichas::SetOrder(int order) {
    if (order < 0 || order >= kCardOrders || order == data_.CurrentCardOrder) return;
    data_.RebuildCardsQuery(query_, order, freeFilter_, true);
    ShowOrder();
    ShowCount();
    UpdateRecordInfo();
}

// Shows CurrentCardOrder, the data module's value, in the menu ticks, their copies and the bold
// title. It must therefore run after the query was rebuilt, not before.
void TFormFichas::ShowOrder() {
    const int order = data_.CurrentCardOrder;
    const QList<QAction*> items = MenuOrden->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == order);
    TickMenuCopies();
    auto* header = static_cast<TOrderHeader*>(DbGrid->horizontalHeader());
    const std::string field = SortColumnOfOrder(order);
    // Cleared first, so that no title stays bold when none of the grid's columns is the sort
    // column.
    header->BoldSection = -1;
    const auto& columns = DbGrid->Columns();
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[i].FieldName == field) header->BoldSection = i;
    header->viewport()->update();
}

// The query is rebuilt before freeFilter_ is changed. If the condition makes the rebuild throw,
// the old condition is kept for the next rebuild. An empty text takes the filter away.
void TFormFichas::SetFreeFilter(const std::string& where) {
    data_.RebuildCardsQuery(query_, data_.CurrentCardOrder, where, true);
    freeFilter_ = where;
    AccSuprimirFiltro->setEnabled(!where.empty());
    AccFiltrar->setChecked(!where.empty());
    ShowCount();
    UpdateRecordInfo();
    FocusGrid();
}

bool TFormFichas::HasRecords() { return UtilSistema::HasRecords(&query_); }

void TFormFichas::Find(bool repeat) {
    if (ProgramMinimised() || !HasRecords()) return;
    FocusGrid();
    // Made at the first search and kept, so its text is still there when the search is repeated.
    if (!finder_) finder_ = std::make_unique<TFormBuscarTexto>(this);
    finder_->ShowSearch(&query_, repeat, nullptr, "");
    AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
    UpdateRecordInfo();
}

// Passes on the free condition and the group filter along with the fields, so the search knows
// what restricts the list. A result of zero or less leaves the cursor where it is.
void TFormFichas::Locate() {
    if (!HasRecords()) return;
    FocusGrid();
    const TField* title = query_.FindField("Descripcion");
    const int id = LocalizarRegistro::LocateRecord(
        data_.DbVesoraBds, ModuleName(kCardsModule), "BdFichas", "IdRegistro", "Descripcion",
        title != nullptr ? title->DisplayLabel() : "Descripcion", freeFilter_, query_.Filtered(), query_.Filter(),
        true);
    if (id > 0) query_.Locate("IdRegistro", Variant(id), {});
}

bool TFormFichas::ProgramMinimised() const { return window() != nullptr && window()->isMinimized(); }

// The single way into the card editor for viewing, editing, adding, copying and deleting. What the
// editor changed is shown on return, whether it ended normally or with an error.
void TFormFichas::RunEditor(int mode, bool copying) {
    // Nothing opens over a program the user put away.
    if (ProgramMinimised()) return;
    // Only adding an empty card works without records; a copy needs a card to copy from.
    if ((mode != 2 || copying) && !HasRecords()) return;
    try {
        // A new card starts in the group chosen in the combo: with group 7 chosen, mode 2 passes
        // 7. The other modes, and an empty combo, pass 0.
        const int group = mode == 2 && luFichasGrupos->currentIndex() >= 0 ? luFichasGrupos->currentData().toInt() : 0;
        editor_->OpenInMode(mode, group, copying);
    } catch (...) {
        // The error is reported here and goes no further, so the delayed rebuild and the refresh
        // below still take place.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    // Groups renamed while the editor was open: the list follows now.
    if (rebuildAfterEdit_) {
        // Set by GroupsChanged when the query was not in browse state. It is cleared before the
        // rebuild, so one change of the groups causes one rebuild.
        rebuildAfterEdit_ = false;
        data_.RebuildCardsQuery(query_, data_.CurrentCardOrder, freeFilter_, true);
    }
    ShowCount();
    UpdateRecordInfo();
}

// The one question for the confidential text: the memo grid and the card editor both come here.
// The options are read at each call, so a changed setting counts from the next access.
bool TFormFichas::CheckConfidentialAccess() {
    TAccessOptions options = GuardOptions();
    return guard_.Check(options);
}

// Fills the panel from the current card, or empties it when there is none. It gathers what the
// card contains, writes the pages, marks the tabs that have content, and may then switch to
// another page. It runs at each scroll, so the spreadsheet is left to its delayed load.
void TFormFichas::UpdateRecordInfo() {
    const bool records = query_.Active() && !query_.IsEmpty();
    TCardContent content;
    if (records) {
        content.Confidential = !FieldText(query_, "mConfidencial").empty();
        content.Notes = !FieldText(query_, "Notas").empty();
        if (TField* count = query_.FindField("NumHistoriales"); count != nullptr && !count->IsNull())
            content.HistoryCount = count->AsInteger();
        content.Document = !FieldText(query_, "mDocRtf").empty();
        // The mark comes from a flag field, so the workbook itself need not be read just to mark
        // its tab.
        if (TField* sheet = query_.FindField("fHojaCalc"); sheet != nullptr && !sheet->IsNull())
            content.Sheet = sheet->AsBoolean();
        // For the embedded document and the picture it is enough that the field is not null; the
        // data is not looked at here.
        if (TField* ole = query_.FindField("BlobOle"); ole != nullptr) content.Embedded = !ole->IsNull();
        if (TField* picture = query_.FindField("Imagen"); picture != nullptr) content.Picture = !picture->IsNull();
    }
    // Only while that page is shown, since on the other pages the record view has no data source.
    if (panel_.Page == cpTodos) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    const QString notes = QString::fromStdString(records ? FieldText(query_, "Notas") : std::string());
    mNotas->setPlainText(notes);
    mNotasSolo->setPlainText(notes);
    edVinculo->setText(QString::fromStdString(records ? FieldText(query_, "mVinculo") : std::string()));
    // Follows the full link text, so the action is disabled for a card without a link and for an
    // empty list.
    BtnAccion->setEnabled(!edVinculo->text().isEmpty());
    LblValor->setText(records ? QString("%1 : %2\n%3 : %4")
                                    .arg(QString::fromStdString(query_.FieldByName("Fecha")->DisplayLabel()),
                                         QString::fromStdString(query_.FieldByName("Fecha")->DisplayText()),
                                         QString::fromStdString(query_.FieldByName("NumHistoriales")->DisplayLabel()),
                                         QString::number(content.HistoryCount)) +
                                    (content.Embedded ? QStringLiteral("\nDocument attaché") : QString())
                              : QString());
    ShowStoredDocument(*mDocRtf, records ? FieldText(query_, "mDocRtf") : std::string());
    mDocRtf->setToolTip(QString::fromStdString(records ? Comun::DocumentHint(query_) : std::string()));
    const QString notesHint =
        QString::fromStdString(records ? Comun::MemoHint(*query_.FieldByName("Notas")) : std::string());
    mNotas->setToolTip(notesHint);
    mNotasSolo->setToolTip(notesHint);
    // Cleared first, so the previous card's picture and size do not stay when there is no record.
    Imagen->clear();
    LblNumBytesImg->clear();
    if (records) Comun::ShowRecordImage(query_, *Imagen, LblNumBytesImg, true);
    try {
        FormIconoOle->ShowRecordObject(&query_, "BlobOle", LblNumBytesOle);
    } catch (const std::exception&) {  // a document that cannot be read shows no icon
    }
    // The query's handlers are connected before the memo grid exists, and a scroll during opening
    // can arrive here in between.
    if (memoGrid_) memoGrid_->Reload();
    const auto marks = MarkedCardPages(content);
    InfoPages::MarkTabs(*TabsInfo, std::vector<bool>(marks.begin(), marks.end()));
    if (records) {
        // The names stand in page-number order, as do the marks, so a position in either list is a
        // page number. A negative result keeps the current page.
        const int filled = InfoPages::FilledPageToShow(
            {"tsTodos", "tsValor", "tsSeguridad", "tsNotas", "tsHistorial", "tsDocRtf", "tsHojaCalc", "tsDocumento",
             "tsImagen", "tsNinguna"},
            std::vector<bool>(marks.begin(), marks.end()), panel_.Page);
        // Showing the page refreshes the panel again.
        if (filled >= 0) {
            // ShowInfoPage calls this method again for the new page, and that inner call does the
            // remaining steps; hence the return.
            ShowInfoPage(filled);
            return;
        }
    }
    if (pcInfo->currentIndex() == cpHistorial) FilterRecordHistory();
    // The spreadsheet waits until the selection has rested.
    sheet_.AfterScroll(SheetState());
    AccCopiar->setEnabled(records);
}

// What the delayed load must know to decide. It is asked at each scroll and again through the
// timer's callback, so the load can see what changed while it waited. Without a record CurrentId
// keeps its initial value.
Historial::TDelayedSheetLoad::TState TFormFichas::SheetState() const {
    Historial::TDelayedSheetLoad::TState state;
    state.Shown = isVisible();
    state.Browsing = query_.Active() && query_.State() == dsBrowse;
    state.SheetPageActive = panel_.Page == cpHojaCalc;
    state.ControlsEnabled = !query_.ControlsDisabled();
    if (query_.Active() && !query_.IsEmpty())
        if (TField* key = query_.FindField("IdRegistro"); key != nullptr && !key->IsNull()) state.CurrentId = key->AsInteger();
    return state;
}

// Changes the page, its tick and its data source together. Nothing more is done when ShowPage
// refuses the page.
void TFormFichas::ShowInfoPage(int page) {
    if (!InfoPages::ShowPage(panel_, {PanelInfo, TabsInfo, pcInfo}, *MenuInfo, page)) return;
    // The record view follows the cards only while it shows.
    cxVerticalGrid->SetDataSource(page == cpTodos ? data_.GetModuleDataSource(kCardsModule) : nullptr);
    TickMenuCopies();
    if (page == cpHistorial) RefreshRecordHistory();
    UpdateRecordInfo();
}

void TFormFichas::showEvent(QShowEvent* event) {
    tFormMdi::showEvent(event);
    // The tabs take the menu's texts, translated by now.
    const QList<QAction*> items = MenuInfo->actions();
    // The menu texts carry & marks for their access keys, which would not be right in the tabs, so
    // they are removed. The loop stops at the shorter of the two lists.
    for (int page = 0; page < TabsInfo->count() && page < items.size(); ++page)
        TabsInfo->setTabText(page, items[page]->text().remove('&'));
    // The main menu's order and information items, with the texts and ticks
    // of the window's own menus.
    UtilSistema::CopyMenuItems(MenuOrden, OpcOrden);
    UtilSistema::CopyMenuItems(MenuInfo, OpcVentanaInfo);
    // The grace period starts with the window's first show only.
    if (!guardStarted_) guard_.WindowShown(GuardOptions());
    guardStarted_ = true;
    // The height is given only now, when the window is on screen and its splitter has a size to
    // divide. A collapsed panel is left alone.
    if (!panel_.Collapsed()) InfoPages::PlacePanel({PanelInfo, TabsInfo, pcInfo}, panel_.Height);
}

// Answers the message that the card groups have changed. Rebuilding the query during an edit would
// disturb the record being written, so outside browse state only a flag is set and RunEditor does
// the rebuild afterwards.
void TFormFichas::GroupsChanged() {
    if (query_.State() == dsBrowse)
        data_.RebuildCardsQuery(query_, data_.CurrentCardOrder, freeFilter_, true);
    else
        rebuildAfterEdit_ = true;
    ReloadGroupTree();
    // The message is connected early in the constructor, before the editor is made, so the pointer
    // is tested.
    if (editor_) editor_->GroupsChanged();
    // A group moved under another changes which keys the subtree filter must list. The filter for
    // a single group depends only on its own key and can stay.
    if (Comun::Options().chbFiltroGruposJerarquico && luFichasGrupos->currentIndex() >= 0) ApplyGroupFilter();
}

void TFormFichas::SaveSettings() {
    // The height is measured only while a real page is on screen. On the empty page, or with the
    // panel hidden, the last known height is kept.
    if (panel_.Page != cpNinguna && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    TCardsWindowState state;
    state.Order = data_.CurrentCardOrder;
    state.Page = panel_.Page;
    state.InfoHeight = panel_.StoredHeight();
    // isHidden tells whether the list itself was hidden. isVisible would also be false when only
    // the window around it is not shown, and the list would then be stored as hidden.
    state.GroupsVisible = !PanelListaGrupos->isHidden();
    state.GroupsWidth = PanelListaGrupos->width();
    WriteCardsWindowState(Comun::Options(), state);
}

void TFormFichas::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the closing, while the splitter and the panel still have
    // their sizes.
    SaveSettings();
    tFormMdi::closeEvent(event);
    // Groups renumbered meanwhile: the main window re-sorts them once the list is gone.
    if (event->isAccepted() && Comun::Options().GroupsOutOfOrder[kCardsModule - 1] && MainWindow)
        PostAppMessage(MainWindow, WM::kAuxTableChanged, kCardsModule);
}

}  // namespace vesora
