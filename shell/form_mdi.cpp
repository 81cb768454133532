// The module-window base: construction wiring, placement memory, the title
// toolbars' painting, activation and closing notices, and the messages it
// answers on its own.
#include "shell/form_mdi.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTabWidget>
#include <QTabBar>
#include <QHeaderView>
#include <stdexcept>

#include "controls/db_grid.h"
#include "controls/grid_printing.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/table_view.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/common_command_rules.h"
#include "shell/form_comun.h"
#include "shell/common_images.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

constexpr int kTitleButtonHeight = 24;

// A window need not have all of these: HookToolBars and ApplyAppearance look each name up and pass
// over the missing ones. ToolBarPaint receives the name as well, so it can treat the bars
// differently.
constexpr const char* kHookedToolBars[] = {"tbPrincipal", "tbPpal", "tbPpal2", "tbTitulo",
                                           "tbFiltros", "tbFiltros1", "tbFiltros2"};
// In milliseconds; it becomes the interval of the window's "TimerAfterScroll", if it has one.
constexpr int kAfterScrollInterval = 250;
constexpr char kGroupListHint[] = "Sélectionner les enregistrements qui appartiennent a un groupe";

// The menu items filled with copies of the common form's menus.
struct TMenuCopy {
    const char* Item;
    const char* Menu;
};
// One common menu may serve several items, and each item gets its own copy. A name missing from
// the window or from the common form is skipped.
constexpr TMenuCopy kMenuCopies[] = {
    {"OpcImpExp", "MenuImpExp"},         {"OpcDocOle", "MenuOle"},          {"OpcDocOleGrid", "MenuOle"},
    {"OpcEmail", "MenuEmail"},           {"OpcEmailGrid", "MenuEmail"},     {"OpcFav", "MenuFavoritos"},
    {"OpcFavGrid", "MenuFavoritos"},     {"OpcHistorial", "MenuHistorial"}, {"OpcHistorialGrid", "MenuHistorial"},
    {"OpcContacto", "MenuContacto"},     {"OpcContactoGrid", "MenuContacto"},
    {"OpcContactoAvisosCal", "MenuContacto"}, {"OpcContactoAvisosCalGrid", "MenuContacto"},
    {"OpcContactoTareasCal", "MenuContacto"}, {"OpcContactoTareasCalGrid", "MenuContacto"},
};

// Searches the window's children at every depth by object name and type, and gives null when
// either does not match. This lets one base class serve windows with different contents: each
// caller tests the result and leaves out what the window lacks.
template <typename T>
T* Part(QObject* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The column layout of a module window's record grid or history grid.
TGridColumnsLayout* ModuleGridLayout(TOptionRecord& options, int module, bool history) {
    // Module 1 is not here because its window has two lists, which BindColumnLayouts handles
    // apart. The pointers lead into the option record itself, so a layout saved through them
    // changes the options directly.
    switch (module) {
    case 2: return history ? &options.ContactsHistoryGrid : &options.ContactsGrid;
    case 3: return history ? &options.AlarmsHistoryGrid : &options.AlarmsGrid;
    case 4: return history ? &options.TasksHistoryGrid : &options.TasksGrid;
    case 5: return history ? &options.CardsHistoryGrid : &options.CardsGrid;
    case 6: return history ? &options.DiaryHistoryGrid : &options.DiaryGrid;
    default: return nullptr;
    }
}

// A grid grouped by a column opens with its groups closed, unless its data
// keeps groups always open.
void CollapseGroupedGrid(grid::TGrid& grid) {
    if (grid.ViewCount() == 0) return;
    grid::TGridTableView* view = grid.View(0);
    if (view->DataOptions.GroupsAlwaysExpanded) return;
    // A GroupIndex of 0 or more marks a grouping column. One is enough: FullCollapse closes the
    // groups of all levels, so the search ends there.
    for (int i = 0; i < view->ColumnCount(); ++i)
        if (view->Column(i)->GroupIndex >= 0) {
            view->FullCollapse();
            return;
        }
}

TPlacementValues ValuesOf(const TFormPlacement& placement) {
    return {.State = placement.State, .Left = placement.Left, .Top = placement.Top, .Width = placement.Width,
            .Height = placement.Height, .Valid = placement.Valid};
}

}  // namespace

// The parts that a concrete window creates do not exist yet at this point, so everything that
// looks them up by name waits for SetupModuleWindow.
tFormMdi::tFormMdi(QWidget* owner, int module) : tFormBase(owner), ModuleId(module) {
    setProperty("Modulo", module);
    if (const QIcon icon = Comun::GetModuleIcon(module); !icon.isNull()) setWindowIcon(icon);
}

// Takes the window out of everything that still points to it, then frees the history pane, and
// last tells the main window. The notice carries the module number and no pointer, so it can be
// handled after the window is gone.
tFormMdi::~tFormMdi() {
    // The common commands no longer reach a window that is gone.
    if (Comun::Globals().CommandTargetForm == this) Comun::Globals().CommandTargetForm = nullptr;
    // The history grid is a child widget and outlives this body: it lets go
    // of the pane's data source before the source goes.
    if (auto* grid = Part<TDBGrid>(this, "DbGridHistorial")) grid->SetDataSource(nullptr);
    if (historyTable_ != nullptr) {
        try {
            historyTable_->Close();
        } catch (const std::exception&) {
            // A table that cannot close is freed all the same.
        }
    }
    // The owner holds both the history table and its data source. It is released only after the
    // grid has let go and the table has been closed.
    historyOwner_.reset();
    if (MainWindow) PostAppMessage(MainWindow, WM::kModuleClosed, ModuleId, 0);
}

// Inside the main window's area the surrounding QMdiSubWindow has the position, size and state; a
// window standing alone has its own. Code that reads or sets placement goes through here so that
// both cases work.
QWidget* tFormMdi::Frame() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return this;
}

// Qt's window state is a set of flags, and a window minimised from maximised can carry both.
// Testing minimised first reports what the user sees.
TWindowState tFormMdi::State() {
    const auto state = Frame()->windowState();
    if (state & Qt::WindowMinimized) return TWindowState::Minimised;
    if (state & Qt::WindowMaximized) return TWindowState::Maximised;
    return TWindowState::Normal;
}

// Call once, after the concrete window has created its named parts. Placement is settled first
// because the information panel's height depends on whether the window is maximised. Constructed
// is set at the very end, so that resizeEvent can tell sizes passing through during setup from the
// user's own.
void tFormMdi::SetupModuleWindow() {
    const TOptionRecord& options = Comun::Options();
    // ModuleId indexes the placements directly, here and in the other placement methods, so it
    // must be a valid position in that list.
    const TPlacementValues stored = ValuesOf(options.WindowPlacements[ModuleId]);
    const bool otherMaximised = OtherWindowMaximised && OtherWindowMaximised();
    // When the window opens maximised the stored bounds are not applied now. PlacementApplied
    // stays false, and the first SyncPlacement from a later resize can still apply them.
    if (OpensMaximised(options.chbVentanasMaxi, options.chbPosicionVentanas, stored, otherMaximised))
        Frame()->setWindowState(Frame()->windowState() | Qt::WindowMaximized);
    else
        SyncPlacement();

    AttachCompanions();
    HookToolBars();
    if (auto* label = Part<QLabel>(this, "cxLblTitulo")) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The leading space keeps the caption off the label's left edge.
        label->setText(QString::fromStdString(" " + ModuleCaption(ModuleId, false)));
    }
    if (auto* panel = Part<QWidget>(this, "PanelInfo")) {
        const bool maximised = State() == TWindowState::Maximised;
        const auto* main = qobject_cast<QWidget*>(MainWindow.data());
        const int mainHeight = main != nullptr ? main->height() : 0;
        const int parentHeight = panel->parentWidget() != nullptr ? panel->parentWidget()->height() : 0;
        panel->resize(panel->width(), InfoPanelHeight(maximised, mainHeight, parentHeight));
    }
    // The splitters' bars are light blue (BGR $FFACAC): the bars alone. A
    // style sheet on the splitter reached every widget inside it, painting
    // the list and the pages blue and restyling each of them at every opening.
    const auto paintBar = [](QWidget* bar) {
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, QColor(0xAC, 0xAC, 0xFF));
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
    };
    // Handle 0 of a QSplitter is never shown, so the bars count from 1: three parts have the bars
    // 1 and 2.
    if (auto* splitter = Part<QSplitter>(this, "Splitter"))
        for (int bar = 1; bar < splitter->count(); ++bar) paintBar(splitter->handle(bar));
    if (auto* bar = Part<QWidget>(this, "SplitterListaGrupos")) paintBar(bar);
    BindColumnLayouts();
    if (auto* action = Part<QAction>(this, "AccLocalizar")) {
        action->setText(QStringLiteral("&Localiser un enregistrement"));
        action->setToolTip(QStringLiteral("Localiser un enregistrement"));
        action->setStatusTip(QStringLiteral("Localiser un enregistrement par sa description"));
    }
    if (auto* action = Part<QAction>(this, "AccCopiar")) action->setShortcut(QKeySequence(QStringLiteral("Alt+Ins")));
    CopySharedMenus();
    AttachHistoryPane();
    if (auto* tree = Part<QWidget>(this, "lbGrupos")) tree->setStatusTip(QString::fromUtf8(kGroupListHint));
    if (auto* panel = Part<QWidget>(this, "PanelListaGrupos")) {
        panel->setMinimumWidth(75);
        panel->setMaximumWidth(450);
    }
    TFormComun* comun = FormComun();
    if (cxSSBook != nullptr) {
        // The book is a viewer here: cells cannot be changed in the module window.
        UtilDevExpress::SetSpreadsheetReadOnly(*cxSSBook, true);
        if (comun != nullptr && cxSSBook->Widget() != nullptr)
            TControlEvents::Of(cxSSBook->Widget()).PopupMenu = comun->Menu("MenuHojaCalc");
    }
    if (auto* document = Part<QWidget>(this, "mDocRtf"); document != nullptr && comun != nullptr) {
        // A text editor gets the common form's full viewer setup; any other kind of widget under
        // this name gets just the menu.
        if (auto* rich = qobject_cast<QTextEdit*>(document))
            comun->SetupDocumentViewer(*rich);
        else
            TControlEvents::Of(document).PopupMenu = comun->Menu("MenuDocRtf");
    }
    if (auto* timer = Part<QTimer>(this, "TimerAfterScroll")) timer->setInterval(kAfterScrollInterval);
    if (auto* image = Part<QLabel>(this, "Imagen"); image != nullptr && comun != nullptr) {
        TControlEvents::Of(image).PopupMenu = comun->Menu("MenuImagen");
        // The area around the picture answers a right click as well. The window itself is left
        // out, otherwise the picture's menu would appear everywhere in it.
        if (image->parentWidget() != nullptr && image->parentWidget() != this)
            TControlEvents::Of(image->parentWidget()).PopupMenu = comun->Menu("MenuImagen");
        image->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        image->setScaledContents(false);
    }
    Constructed = true;
}

// The window owns the printer. It is given no object name here, while AttachCompanions finds its
// printer by the name "dxPrinter", so the caller has to set that name before SetupModuleWindow
// runs.
UtilDevExpress::TComponentPrinter* tFormMdi::AddPrinter(report::TQRPaperSize paper) {
    auto* printer = new UtilDevExpress::TComponentPrinter(this);
    // Page is optional and starts empty; it has to be filled before its members are set.
    printer->Page.emplace();
    printer->Page->PaperSize = paper;
    printer->Page->LeftMargin = printer->Page->RightMargin = 12.7;
    printer->Page->TopMargin = printer->Page->BottomMargin = 6.35;
    return printer;
}

// Gives the grid, the record view and the spreadsheet their titles, menus and printing, each only
// if the window has it. They share one printer, which may be null. Header and footer are passed as
// functions, so a report takes their text when it is needed and not as it was when the window
// opened.
void tFormMdi::AttachCompanions() {
    const std::string caption = ModuleCaption(ModuleId, false);
    const std::string titleField = TFormModuloDatos::GetTitleFieldName(ModuleId);
    auto* printer = Part<QObject>(this, "dxPrinter");
    if (auto* grid = Part<grid::TGrid>(this, "cxGrid")) {
        UtilDevExpress::TGridSetup setup;
        setup.UserId = ServerUserId;
        setup.Title = caption;
        setup.Printer = printer;
        setup.HeaderTextFn = [] { return ReportHeaderText(); };
        setup.FooterTextFn = [] { return ReportFooterText(); };
        setup.MenuButton = Part<QToolButton>(this, "BtnMenucxGrid");
        // The grid opens sorted on the fields that caption a record.
        setup.SortFields = TFormModuloDatos::GetRecordCaptionFields(ModuleId);
        if (ModuleId == 1) {
            setup.NotesField = TFormModuloDatos::GetNotesFieldName(1);
            // Field names are joined with a semicolon, so the search covers both the title and
            // "Hora".
            setup.IncSearchFields = titleField + ";Hora";
            setup.PopupMenu = Part<QMenu>(this, "PopupCalHoy");
            setup.MenuImageIndex = 134;
            // The Today list is a small table made in memory and shown in
            // groups, which grid mode would drop.
            setup.NoAutoGridMode = true;
        } else {
            setup.NotesField = "mNotas";
            setup.IncSearchFields = titleField;
            setup.PopupMenu = Part<QMenu>(this, "MenucxGrid");
            // The lambda holds the window, which is the grid's parent in the widget tree, so it
            // does not outlive it. The count ends in the "PanelNumReg" label.
            setup.OnRecordCount = [this](int count) { ShowRecordCount(static_cast<std::uint32_t>(count)); };
            setup.OnCellDblClick = [](grid::TGridTableView&) {
                // A double click runs the common form's edit command, the same one its menus and
                // buttons use, so the rules for editing stay in one place.
                if (auto* comun = FormComun()) comun->Action("AccEditar")->trigger();
            };
        }
        UtilDevExpress::SetupGrid(*grid, *this, setup);
    }
    if (auto* view = Part<grid::TRecordView>(this, "cxVerticalGrid")) {
        UtilDevExpress::TVerticalGridSetup setup;
        setup.UserId = ServerUserId;
        setup.Title = caption;
        setup.Printer = printer;
        setup.HeaderTextFn = [] { return ReportHeaderText(); };
        setup.FooterTextFn = [] { return ReportFooterText(); };
        // The title is read when a report asks for it, so it names the record current at that
        // moment.
        setup.ReportTitleFn = [this] { return GetCurrentTitle(); };
        setup.IncSearchFields = titleField;
        UtilDevExpress::SetupVerticalGrid(*view, *this, setup);
    }
    if (cxSSBook != nullptr) {
        UtilDevExpress::TCompanionSetup setup;
        setup.UserId = ServerUserId;
        setup.Title = caption;
        setup.Printer = printer;
        setup.HeaderTextFn = [] { return ReportHeaderText(); };
        setup.FooterTextFn = [] { return ReportFooterText(); };
        UtilDevExpress::SetupSpreadsheet(*cxSSBook, *this, setup);
    }
}

// Ties each plain table to its layout in the option record. The record is held by reference for
// the life of the window, since RestoreLayouts and SaveLayouts use the same pairs later.
void tFormMdi::BindColumnLayouts() {
    TOptionRecord& options = Comun::Options();
    auto bind = [&](const char* name, TGridColumnsLayout& layout) {
        auto* grid = Part<QTableView>(this, name);
        if (grid == nullptr) return;
        // The record list's menu is the window's "MenuGrid" unless the
        // window gave the grid another.
        TControlEvents& events = TControlEvents::Of(grid);
        // Only a menu that is a direct child of the window counts, so one of the same name deeper
        // inside is not picked up.
        if (!events.PopupMenu)
            events.PopupMenu = findChild<QMenu*>(QStringLiteral("MenuGrid"), Qt::FindDirectChildrenOnly);
        BindColumnLayout(*grid, layout);
    };
    if (ModuleId == 1) {
        bind("GridAvisos", options.CalendarAlarmsGrid);
        bind("GridTareas", options.CalendarTasksGrid);
    } else if (TGridColumnsLayout* layout = ModuleGridLayout(options, ModuleId, false)) {
        bind("DbGrid", *layout);
    }
}

// Gives the window its own history table, cloned from the data module's "TblHistorial".
// FilterRecordHistory can then filter and move in it without disturbing the shared table or other
// windows. Without the grid or the shared table nothing is created, and the history methods, which
// test historyTable_, do nothing.
void tFormMdi::AttachHistoryPane() {
    auto* grid = Part<TDBGrid>(this, "DbGridHistorial");
    TDataSet* history = DataModule != nullptr ? DataModule->DataSet("TblHistorial") : nullptr;
    if (grid == nullptr || history == nullptr) return;
    historyOwner_ = std::make_unique<TComponent>(nullptr);
    // The owner frees both table and source, so the members are plain pointers and must not be
    // deleted separately. The table is not opened here; FilterRecordHistory does that once the
    // filter is set.
    historyTable_ = new TModuleVdbTable(historyOwner_.get());
    historyTable_->SetName("TblHistorialLocal");
    UtilVdb::CloneTableComponent(*history, *historyTable_);
    // The handler is assigned explicitly so that the clone works out its calculated fields the way
    // the original does.
    historyTable_->OnCalcFields = history->OnCalcFields;
    historySource_ = new TDataSource(historyOwner_.get());
    historySource_->SetDataSet(historyTable_);
    grid->SetDataSource(historySource_);
    if (TGridColumnsLayout* layout = ModuleGridLayout(Comun::Options(), ModuleId, true)) {
        // The history commands of the common form, in a menu of the
        // window's own: the column entries added to it serve this grid, and
        // the common menu, which other windows and buttons drop down, keeps
        // its own entries.
        TControlEvents& events = TControlEvents::Of(grid);
        TFormComun* comun = FormComun();
        if (!events.PopupMenu && comun != nullptr) {
            if (QMenu* common = comun->Menu("MenuHistorial")) {
                auto* menu = new QMenu(this);
                menu->setObjectName(QStringLiteral("MenuGridHistorial"));
                // These are the common menu's own actions, not copies: enabling or hiding one
                // there shows here too. Entries added to this menu later stay in this menu.
                menu->addActions(common->actions());
                // The common menu's rules set its entries as it opens.
                connect(menu, &QMenu::aboutToShow, common, [common] { emit common->aboutToShow(); });
                events.PopupMenu = menu;
            }
        }
        BindColumnLayout(*grid, *layout);
    }
}

void tFormMdi::BindColumnLayout(QTableView& grid, TGridColumnsLayout& layout) {
    // The grid's columns move only through its configuration menu.
    grid.horizontalHeader()->setSectionsMovable(false);
    UtilSistema::AddGridConfigMenu(&grid, nullptr, 0, 0, layout);
    // Both pointers are kept without ownership. The grid is a child of the window and the layout
    // part of the options, so they stay valid whenever the layouts are restored or saved.
    columnLayouts_.emplace_back(&grid, &layout);
}

TDataSet* tFormMdi::ModuleQuery() const {
    return DataModule != nullptr ? DataModule->GetModuleQuery(ModuleId) : nullptr;
}

bool tFormMdi::QueryHasRecords() const {
    TDataSet* query = ModuleQuery();
    return query != nullptr && query->Active() && !query->IsEmpty();
}

// Gives an empty title when there is no record, no such field or a database error: a missing title
// should not stop a report.
std::string tFormMdi::GetCurrentTitle() const {
    try {
        if (!QueryHasRecords()) return {};
        TField* field = ModuleQuery()->FindField(TFormModuloDatos::GetTitleFieldName(ModuleId));
        return field != nullptr ? field->AsString() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// Reloads the history only if it is already open; a closed one is opened by FilterRecordHistory.
// The groups table is opened first so that it is available while the history rows are read again.
void tFormMdi::RefreshHistoryTable() {
    if (DataModule == nullptr || historyTable_ == nullptr || !historyTable_->Active()) return;
    if (TDataSet* groups = DataModule->DataSet("TblHistorialGrupos"); groups != nullptr && !groups->Active())
        groups->Open();
    historyTable_->Refresh();
}

void tFormMdi::RefreshRecordHistory() {
    TOptionRecord& options = Comun::Options();
    const bool switchPage = options.chbCambiarVentanaInfo;
    // The option is switched off while the history reloads. It is a program-wide setting, so the
    // local object puts the old value back on every way out, an exception included; without that,
    // a failed reload would leave it off for good.
    options.chbCambiarVentanaInfo = false;
    struct TRestore {
        TOptionRecord& Options;
        bool Value;
        ~TRestore() { Options.chbCambiarVentanaInfo = Value; }
    } restore{options, switchPage};
    RefreshHistoryTable();
    FilterRecordHistory();
}

// Limits the history to the window's current record and opens it if needed. The filter goes in
// before the table is opened, so the rows of other records are not shown first.
void tFormMdi::FilterRecordHistory() {
    if (historyTable_ == nullptr || DataModule == nullptr) return;
    // Stays 0 when there is no current record, and the filter is set all the same; leaving the old
    // one would keep showing the previous record's history.
    int recordId = 0;
    if (QueryHasRecords())
        if (TField* id = ModuleQuery()->FindField("IdRegistro")) recordId = id->AsInteger();
    // For module 3 and record 57 this gives "(pFuncion = 3) and (pRegistro = 57)".
    historyTable_->SetFilter("(pFuncion = " + std::to_string(ModuleId) + ") and (pRegistro = " +
                             std::to_string(recordId) + ")");
    historyTable_->SetFiltered(true);
    if (TDataSet* groups = DataModule->DataSet("TblHistorialGrupos"); groups != nullptr && !groups->Active())
        groups->Open();
    if (!historyTable_->Active()) historyTable_->Open();
    // The grid starts on the table's last row.
    historyTable_->Last();
}

// Runs from the first show after each opening. The grid's groups are closed after its layout is
// restored, because the layout can bring the grouping with it; the record view's empty rows are
// hidden afterwards for the same reason.
void tFormMdi::RestoreLayouts() {
    const TOptionRecord& options = Comun::Options();
    const bool restoreLast = options.chbParamVentanas;
    const bool firstStart = options.StartCount == 1;
    if (auto* grid = Part<grid::TGrid>(this, "cxGrid")) {
        UtilDevExpress::RestoreGridLayoutOnOpen(*grid, restoreLast, firstStart, ServerUserId);
        CollapseGroupedGrid(*grid);
    }
    if (auto* view = Part<grid::TRecordView>(this, "cxVerticalGrid")) {
        UtilDevExpress::RestoreLayoutOnOpen(*view, restoreLast, firstStart, ServerUserId);
        UtilDevExpress::ShowFilledRowsOnly(*view);
    }
    for (auto& [grid, layout] : columnLayouts_) UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(*layout), grid);
}

// The counterpart of RestoreLayouts, over the same grids. closeEvent calls it only once the close
// has been accepted.
void tFormMdi::SaveLayouts() {
    if (auto* grid = Part<grid::TGrid>(this, "cxGrid")) UtilDevExpress::SaveGridLayoutOnClose(*grid, ServerUserId);
    if (auto* view = Part<grid::TRecordView>(this, "cxVerticalGrid"))
        UtilDevExpress::SaveLayoutOnClose(*view, ServerUserId);
    for (auto& [grid, layout] : columnLayouts_) UtilSistema::SaveGridLayout(grid, UtilSistema::LayoutOf(*layout));
}

// Loads the groups' pictures if the window has an image list, then opens or closes the whole tree
// as the option says. The pictures come first because their loading is given RebuildGroupTree, and
// a rebuilt tree would lose its open branches.
void tFormMdi::PrepareGroupTree() {
    if (ilGrupos != nullptr && DataModule != nullptr)
        if (TDataSource* source = DataModule->GetGroupDataSource(ModuleId); source != nullptr && source->DataSet())
            TFormComun::LoadTreeIcons(*ilGrupos, *source->DataSet(), *DataModule, RebuildGroupTree);
    auto* tree = Part<QTreeView>(this, "lbGrupos");
    if (tree == nullptr) return;
    // Drawing is off in between, so the user sees only the final state and not the tree opening
    // and closing again.
    tree->setUpdatesEnabled(false);
    tree->expandAll();
    if (Comun::Options().chbContraerTreeViewGrupos) tree->collapseAll();
    tree->setUpdatesEnabled(true);
    tree->setStatusTip(QString::fromUtf8(kGroupListHint));
}

void tFormMdi::paintEvent(QPaintEvent* event) {
    tFormBase::paintEvent(event);
    if (TreePrepared) return;
    // Set before the work begins: preparing the tree can cause another paint, which must not start
    // it again. Waiting for the first paint keeps this work out of windows that are never
    // displayed.
    TreePrepared = true;
    PrepareGroupTree();
}

void tFormMdi::HookToolBars() {
    for (const char* name : kHookedToolBars) {
        auto* toolbar = Part<QToolBar>(this, name);
        if (toolbar == nullptr) continue;
        toolbar->setContentsMargins(0, 0, 0, 0);
        TControlEvents& events = TControlEvents::Of(toolbar);
        // A painter already in place is kept and reported, not replaced. The loop goes on, so one
        // such toolbar does not leave the others unpainted.
        if (events.OnCustomDraw) {
            Avisos::ShowMessageBox(Versiones::GetProgramTitle(),
                                   "Error: " + std::string(name) + ".OnCustomDraw ya está asignado", 2);
            continue;
        }
        events.OnCustomDraw = [this, toolbar, name = std::string(name)](QPainter& painter) {
            // Options, orientation and size are read at each painting. A new colour therefore
            // needs only a repaint, which ApplyAppearance asks for, and the hook is installed
            // once.
            const TOptionRecord& options = Comun::Options();
            const auto colour = static_cast<UtilSistema::TColorValue>(options.FormColors[ModuleId]);
            const bool sideways = toolbar->orientation() == Qt::Vertical;
            const TToolBarPaint paint =
                ToolBarPaint(name, options.chbDibujarGradiente, colour, sideways, toolbar->size());
            if (!paint.Paint) return;
            // Colour values keep red in the lowest byte, the reverse of the usual RGB notation.
            // $FFACAC splits into red AC, green AC and blue FF, a light blue.
            if (paint.Gradient)
                UtilSistema::DrawGradient(painter, paint.From, paint.To, paint.LeftToRight, toolbar->rect(),
                                          paint.Bands);
            else
                painter.fillRect(toolbar->rect(), QColor(paint.From & 0xFF, (paint.From >> 8) & 0xFF,
                                                         (paint.From >> 16) & 0xFF));
        };
    }
}

// Fills the window's items with copies of the common menus, so each can be trimmed for this
// window. The two buttons at the end use the original menus directly and so show changes to them
// at once.
void tFormMdi::CopySharedMenus() {
    TFormComun* comun = FormComun();
    if (comun == nullptr) return;
    for (const auto& copy : kMenuCopies) {
        auto* item = Part<QAction>(this, copy.Item);
        QMenu* source = comun->Menu(copy.Menu);
        if (item == nullptr || source == nullptr) continue;
        auto* menu = new QMenu(this);
        UtilSistema::CopyMenuItems(source, menu);
        // The report entry is recognised by its place and look alone: the last one, without an
        // icon. A new last entry in the common history menu would change what is removed here.
        const bool history = std::string_view(copy.Menu) == "MenuHistorial";
        // The history report shows only in the grids' pop-ups.
        if (history && !menu->actions().isEmpty() && menu->actions().back()->icon().isNull())
            menu->removeAction(menu->actions().back());
        // Opening the copy runs the rules of the menu it copies.
        connect(menu, &QMenu::aboutToShow, source, [source] { emit source->aboutToShow(); });
        item->setMenu(menu);
    }
    if (auto* button = Part<QToolButton>(this, "BtnFav")) button->setMenu(comun->Menu("MenuFavoritos"));
    if (auto* button = Part<QToolButton>(this, "BtnHistorial")) {
        button->setDefaultAction(comun->Action("AccBtnHistorial"));
        button->setMenu(comun->Menu("MenuHistorial"));
    }
}

// Applies the current options to the parts the window has. Every property is set outright, shown
// as well as hidden, so a repeated call after the options change undoes the earlier look. The base
// goes first because the title label takes its font family from the window.
void tFormMdi::ApplyAppearance() {
    tFormBase::ApplyAppearance();
    const TOptionRecord& options = Comun::Options();
    // The flags count from 0 and the modules from 1: module 3 reads flag 2. The range test keeps
    // any other module number from reading outside the six flags.
    const bool needsSorting = ModuleId >= 1 && ModuleId <= 6 && options.GroupsOutOfOrder[ModuleId - 1];
    setWindowTitle(QString::fromStdString(ModuleCaption(ModuleId, needsSorting)));
    if (auto* toolbar = Part<QToolBar>(this, "tbPrincipal"))
        toolbar->setVisible(ModuleId == 1 || !options.chbOcultarBotoneraEdicion);
    const QColor infoColour = ui::ColorValueToQColor(options.edColorControlesInfo);
    auto styleCountFont = [&](QWidget* panel) {
        QFont font = panel->font();
        // Bold is taken off first, so that the option alone decides it and nothing remains from an
        // earlier call.
        font.setBold(false);
        panel->setFont(font);
        UtilSistema::SetFontBoldAndColor(panel, options.chbGridsBold, options.edColorTextoResaltado);
    };
    if (auto* count = Part<QWidget>(this, "PanelNumReg")) {
        styleCountFont(count);
        QPalette palette = count->palette();
        palette.setColor(QPalette::Window, infoColour);
        count->setPalette(palette);
        // Without automatic filling Qt would ignore the palette's window colour and leave the
        // panel transparent.
        count->setAutoFillBackground(true);
    }
    if (auto* toolbar = Part<QToolBar>(this, "tbTitulo")) {
        toolbar->setVisible(options.chbPanelIdentidad);
        // The title bar's buttons stand 24 pixels high.
        for (QAction* action : toolbar->actions())
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action)))
                button->setFixedHeight(kTitleButtonHeight);
    }
    if (auto* label = Part<QLabel>(this, "cxLblTitulo")) {
        QFont font = label->font();
        font.setFamily(this->font().family());
        font.setPointSize(11);
        font.setBold(false);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0x80));  // navy
        label->setPalette(palette);
    }
    if (auto* pages = Part<QTabWidget>(this, "pcInfo")) {
        auto* menu = Part<QMenu>(this, "MenuInfo");
        Comun::StyleInfoPanel(*pages, menu);
        if (menu != nullptr) TControlEvents::Of(pages).PopupMenu = menu;
        Comun::SetupPageControl(*pages, true);
    }
    // A bare tab bar over a stack of pages takes the multi-line option alone.
    if (auto* tabs = Part<QTabBar>(this, "TabsInfo")) Comun::SetupTabBarRows(*tabs);
    if (auto* panel = Part<QWidget>(this, "PanelTitulo")) {
        panel->setVisible(options.chbPanelIdentidad);
        styleCountFont(panel);
    }
    if (auto* groups = Part<QWidget>(this, "lbGrupos")) {
        QPalette palette = groups->palette();
        const QColor colour = ui::ColorValueToQColor(options.edColorListaGrupos);
        // The palette is set only when the colour really differs, which avoids restyling and
        // redrawing the list at every call.
        if (palette.color(QPalette::Base) != colour) {
            palette.setColor(QPalette::Base, colour);
            groups->setPalette(palette);
        }
        UtilSistema::ApplyFontRecord(options.edFontListaGrupos, groups);
        // The tree is built again: it shows its groups' pictures only while
        // the group-icons option is on.
        if (ilGrupos != nullptr && RebuildGroupTree) RebuildGroupTree();
    }
    // The toolbars' painters read the options when they draw, so asking for a repaint is enough to
    // show the new colours.
    for (const char* name : kHookedToolBars)
        if (auto* toolbar = Part<QToolBar>(this, name)) toolbar->update();
}

// Called by the grid whenever its number of records is reported. A "PanelNumReg" that is not a
// label is left alone, although ApplyAppearance styles it as any widget.
void tFormMdi::ShowRecordCount(std::uint32_t count) {
    if (auto* label = Part<QLabel>(this, "PanelNumReg")) label->setText(QString::number(count));
}

void tFormMdi::FocusGrid() {
    if (auto* grid = Part<QWidget>(this, "DbGrid")) grid->setFocus();
}

void tFormMdi::ApplyStoredPlacement() {
    if (PlacementApplied) return;
    // Set before setGeometry, whose resize event can come back through SyncPlacement. With the
    // flag up, that nested call does not place the window a second time.
    PlacementApplied = true;
    const TOptionRecord& options = Comun::Options();
    QWidget* frame = Frame();
    // The monitor is the one the frame is on now; its width goes into the choice between stored
    // and default bounds.
    const int monitorWidth = ui::CurrentScreens().MonitorOf(frame->frameGeometry()).width();
    QRect bounds = StoredOrDefaultBounds(options.chbPosicionVentanas, ValuesOf(options.WindowPlacements[ModuleId]),
                                         frame->pos(), monitorWidth);
    frame->setGeometry(bounds);
}

// Records the frame's current bounds in the options, unless StoresBounds refuses them for the
// present state. The stored state is not touched here; closeEvent writes it.
void tFormMdi::StorePlacement() {
    QWidget* frame = Frame();
    const QRect bounds = frame->geometry();
    if (!StoresBounds(State(), bounds)) return;
    TFormPlacement& placement = Comun::Options().WindowPlacements[ModuleId];
    placement.Left = bounds.left();
    placement.Top = bounds.top();
    placement.Width = bounds.width();
    placement.Height = bounds.height();
}

// The order matters: storing first would overwrite the remembered bounds with the size the window
// was created with.
void tFormMdi::SyncPlacement() {
    ApplyStoredPlacement();
    StorePlacement();
}

void tFormMdi::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    // Constructed is false until SetupModuleWindow ends, which lets the rule keep resizes during
    // construction from being stored.
    if (ResizeStoresPlacement(Constructed, State(), State() == TWindowState::Normal)) SyncPlacement();
}

QSize tFormMdi::minimumSizeHint() const { return leastSize_.expandedTo(tFormBase::minimumSizeHint()); }

void tFormMdi::showEvent(QShowEvent* event) {
    // A least size of its own would hold the window wider or higher than a
    // frame it is tiled into, and the base's show grows it to what the
    // layout needs: in a frame it becomes the hint the frame reads.
    if (!isWindow() && !minimumSize().isNull()) {
        // Windows can be shown more than once, so the largest least size seen is kept. Clearing
        // the minimum before the base's show is what keeps the frame free to shrink.
        leastSize_ = leastSize_.expandedTo(minimumSize());
        setMinimumSize(0, 0);
    }
    tFormBase::showEvent(event);
    if (LayoutsRestored) return;
    struct TAlways {
        tFormMdi* Window;
        // The flag goes up even when restoring throws, so a damaged layout is not tried again at
        // each show. closeEvent lowers it, and a window shown again after closing restores its
        // layouts afresh.
        ~TAlways() { Window->LayoutsRestored = true; }
    } always{this};
    RestoreLayouts();
}

// Saves placement and layouts, but only after the base has had its say: a refused close returns
// before anything is stored. Closing is raised first, so FindModuleWindow no longer offers this
// window while it is going away.
void tFormMdi::closeEvent(QCloseEvent* event) {
    Closing = true;
    struct TAlways {
        tFormMdi* Window;
        ~TAlways() { Window->LayoutsRestored = false; }
    } always{this};
    tFormBase::closeEvent(event);
    if (!event->isAccepted()) return;
    TOptionRecord& options = Comun::Options();
    if (options.chbPosicionVentanas) {
        StorePlacement();
        // StorePlacement may skip the bounds of a maximised or minimised window, so the state is
        // written on its own, in the form StateStoredAtClose gives it.
        options.WindowPlacements[ModuleId].State = static_cast<std::uint8_t>(StateStoredAtClose(State()));
    }
    SaveLayouts();
}

void tFormMdi::keyPressEvent(QKeyEvent* event) {
    // The base is a dialog, and plain Escape would dismiss it. The key is swallowed here; with a
    // modifier it goes on as usual.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    tFormBase::keyPressEvent(event);
}

void tFormMdi::changeEvent(QEvent* event) {
    tFormBase::changeEvent(event);
    // The event comes for losing the activation as well as for gaining it, and only gaining it
    // matters. Without a main window there is nobody to notify.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !MainWindow) return;
    TDataSet* query = ModuleQuery();
    if (auto* comun = FormComun()) {
        comun->EnableTextImportFor(ModuleId);
        // Without an open query the record counts as empty and the flag field as absent. The
        // field's value is read only when there is a record, so an empty list reports no document.
        const bool open = query != nullptr && query->Active();
        TField* blobFlag = open ? query->FindField("fBlobOle") : nullptr;
        comun->UpdateOleActions(open, !open || query->IsEmpty(), blobFlag != nullptr,
                                blobFlag != nullptr && !query->IsEmpty() && blobFlag->AsBoolean());
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // When the area already has this frame as its active one, the notice is sent directly.
    // Otherwise it is posted, so that it does not run in the middle of the change from one window
    // to another.
    const bool activeIsSameModule = sub != nullptr && sub->mdiArea() != nullptr &&
                                    sub->mdiArea()->activeSubWindow() == sub;
    if (activeIsSameModule)
        SendAppMessage(MainWindow, WM::kOpenModule, ModuleId, 0);
    else
        PostAppMessage(MainWindow, WM::kOpenModule, ModuleId, 0);
    // No record has moved, but what follows the current record may still show another window's.
    // Calling the handler by hand brings it in line with this one.
    if (query != nullptr && query->Active() && query->AfterScroll) query->AfterScroll(query);
}

// Registers a window's own answer to a message number; a second one for the same number replaces
// the first. event() looks here before HandleMessage, so an answer can also take over a message
// that the base handles.
void tFormMdi::AnswerMessage(int number, std::function<void()> step) { answers_[number] = std::move(step); }

bool tFormMdi::event(QEvent* event) {
    if (event->type() == TAppMessage::EventType()) {
        auto& message = *static_cast<TAppMessage*>(event);
        if (const auto answer = answers_.find(message.Number()); answer != answers_.end()) {
            answer->second();
            message.Handled = true;
            return true;
        }
        HandleMessage(message);
        // The event counts as consumed even if nobody answered the message. Senders learn the
        // outcome from Handled, not from this return value.
        return true;
    }
    return tFormBase::event(event);
}

QAction* tFormMdi::ModuleCommand(const char* name) { return Part<QAction>(this, name); }

// All four actions must exist, because they are used without a test. Their keys then belong to the
// record commands only while the grid itself has the focus.
void tFormMdi::GiveGridRecordKeys(QWidget& grid, QAction* edit, QAction* add, QAction* copy, QAction* remove) {
    const std::pair<QAction*, QKeySequence> keys[] = {{edit, QKeySequence(Qt::Key_Return)},
                                                      {add, QKeySequence(Qt::Key_Insert)},
                                                      {copy, QKeySequence(Qt::ALT | Qt::Key_Insert)},
                                                      {remove, QKeySequence(Qt::Key_Delete)}};
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        // With the widget context, Delete or Return typed in another field keeps its normal
        // meaning and does not touch the record.
        action->setShortcutContext(Qt::WidgetShortcut);
        grid.addAction(action);
    }
}

void tFormMdi::RunAction(const char* name) {
    if (QAction* action = ModuleCommand(name)) action->trigger();
}

void tFormMdi::HandleMessage(TAppMessage& message) {
    // Assumed handled from the start; just the default branch replaces it with the answer of
    // HandleRecordMessage. A known message counts as handled even when the window lacks the parts
    // it needs.
    message.Handled = true;
    switch (message.Number()) {
    case WM::kFindText:
        // The grid takes the focus only while the shared history table is missing or closed. With
        // it open, the focus stays where the user has it.
        if (TDataSet* history = DataModule != nullptr ? DataModule->DataSet("TblHistorial") : nullptr;
            history == nullptr || !history->Active())
            FocusGrid();
        // Parameter 0 runs "AccBuscar" and any other value "AccRepBuscar"; a window without that
        // action ignores the message.
        RunAction(message.WParam() == 0 ? "AccBuscar" : "AccRepBuscar");
        break;
    case WM::kLocateRecord:
        if (Part<QAction>(this, "AccLocalizar") != nullptr) {
            FocusGrid();
            RunAction("AccLocalizar");
        }
        break;
    case WM::kTableEmptied: {
        if (Part<QWidget>(this, "DbNav") == nullptr) throw std::runtime_error("No he encontrado DbNav en un FormMdi al vaciar BD");
        // Emptying the table is followed by the same handler as a deletion, called by hand, so
        // that the window's display catches up.
        if (DbNavDataSet != nullptr && DbNavDataSet->AfterDelete) DbNavDataSet->AfterDelete(DbNavDataSet);
        break;
    }
    case WM::kToggleGroupList: {
        auto* button = Part<QToolButton>(this, "BtnListaGrupos");
        auto* panel = Part<QWidget>(this, "PanelListaGrupos");
        auto* splitter = Part<QWidget>(this, "SplitterListaGrupos");
        auto* item = Part<QAction>(this, "OpcListaGrupos");
        // The four parts change together, so if one is missing none is touched and the button,
        // menu item and panel cannot disagree.
        if (!button || !panel || !splitter || !item) break;
        const bool visible = !panel->isVisible();
        panel->setVisible(visible);
        item->setChecked(visible);
        button->setChecked(visible);
        splitter->setVisible(visible);
        // Places the bar at the panel's right edge: a panel at 0 that is 180 wide puts it at 180.
        // Its vertical position is unchanged.
        splitter->move(panel->x() + panel->width(), splitter->y());
        break;
    }
    case WM::kOleMenu:
        if (auto* button = Part<QToolButton>(this, "BtnOle")) button->showMenu();
        break;
    default:
        message.Handled = HandleRecordMessage(message);
        break;
    }
}

namespace FormMdi {

// Gives the first open window of the module. A window that is closing may still be in the area's
// list, and passing over it lets the caller open a new one.
tFormMdi* FindModuleWindow(const QMdiArea* area, int module) {
    if (area == nullptr) return nullptr;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        auto* window = qobject_cast<tFormMdi*>(sub->widget());
        if (window != nullptr && window->ModuleId == module && !window->Closing) return window;
    }
    return nullptr;
}

TWindowLook LookOf(const QWidget& window) {
    TWindowLook look;
    const QWidget* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget());
    if (frame == nullptr) frame = &window;
    // For a maximised or minimised frame the normal geometry is taken, so the remembered place is
    // the one the window returns to.
    look.Place = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
    look.State = frame->windowState();
    // RestoreLook finds the tabs by name, so unnamed ones are useless to it. Tabs that belong to
    // another top-level window are left out.
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        if (!tabs->objectName().isEmpty() && tabs->window() == window.window()) look.Pages.emplace_back(tabs->objectName().toStdString(), tabs->currentIndex());
    return look;
}

// Puts back what LookOf recorded, on the same window or on a new one of its kind. The order
// counts: back to normal, then the bounds, then maximised or minimised. Bounds set on a maximised
// frame would not become its normal size.
void RestoreLook(QWidget& window, const TWindowLook& look) {
    QWidget* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget());
    if (frame == nullptr) frame = &window;
    if (frame->windowState() != Qt::WindowNoState) frame->showNormal();
    if (look.Place.isValid()) frame->setGeometry(look.Place);
    if (look.State & Qt::WindowMaximized) frame->showMaximized();
    else if (look.State & Qt::WindowMinimized) frame->showMinimized();
    for (const auto& [name, page] : look.Pages)
        if (auto* tabs = window.findChild<QTabWidget*>(QString::fromStdString(name));
            tabs != nullptr && page >= 0 && page < tabs->count())
            tabs->setCurrentIndex(page);
}

}  // namespace FormMdi

}  // namespace vesora
