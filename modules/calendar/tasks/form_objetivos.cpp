// The tasks window's widgets, actions and wiring.
#include "modules/calendar/tasks/form_objetivos.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/forms/memo_handlers.h"
#include "data/scope_exit.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/common/module_menu.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/common/module_toolbar.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/form_mover_tarea_diario.h"
#include "modules/calendar/tasks/task_filters.h"
#include "modules/calendar/tasks/task_records.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"

namespace vesora {
namespace {

using TaskEditor::TasksModule;
using namespace TasksWindow;

// The next information page, under its name and menu caption.
void AddPage(QTabWidget& pages, QWidget* content) {
    // Both arguments are worked out from the tab count before the tab is added, so the first call
    // makes page 0. The order of the AddPage calls therefore fixes the page numbers that the ip
    // constants, the page menu and the saved settings rely on; a page added in the middle would
    // shift all later ones.
    AddInfoTab(pages, content, PageName(pages.count()), PageMenuItem(pages.count()));
}

// The grid's columns: field and title (empty: the field's label); the
// event column shows the type's picture only.
const std::pair<const char*, const char*> kColumns[] = {
    {"sPrioridad", ""},     {"pEvento", "Événement"}, {"sFechaEspIni", ""},       {"sEstado", ""},
    {"Dias", "Jours"},      {"Descripcion", ""},      {"sTipo", "Type"},          {"FechaIntro", "Annotée"},
    {"sPeriodo", ""},       {"sSituacion", ""},       {"sDuracionPrevista", ""},  {"sDuracionReal", ""},
    {"sRitmoIniciada", ""}, {"NumHistoriales", ""},   {"sContacto", ""},          {"FechaModif", ""},
    {"fBlobOle", ""},
};
// Positions counted from 0 in kColumns: sPeriodo is 8 and sRitmoIniciada is 12. A column inserted
// or removed before them must move these two bounds, or the constructor hides the wrong columns.
constexpr int kFirstHiddenColumn = 8, kLastHiddenColumn = 12;
constexpr int kMinimumPaneHeight = 120;
// Matched by field name, so these hold whatever the order of kColumns.
const char* const kCentred[] = {"sPrioridad", "sEstado", "Dias", "sTipo", "FechaIntro"};

// The read-only edits of the detailed page and of the information-and-notes
// page, by field.
const char* const kDetailFields[] = {"sSituacion", "sDuracionPrevista", "sTipo",     "sPeriodo",
                                     "sDuracionReal", "FechaEspIni",    "FechaEspFin", "FechaIni",
                                     "FechaFin",   "sEstado",           "PorcHecho", "fBlobOle",
                                     "NumHistoriales", "sFinRecurrencia"};
// The detailed page shows these fields too. The two sets of edits are told apart by the object
// name prefix given in BuildInfoPages, "ed" there and "edInfo" here.
const char* const kSummaryFields[] = {"sSituacion", "sTipo",   "sPeriodo",       "sEstado",
                                      "PorcHecho",  "fBlobOle", "NumHistoriales", "sFinRecurrencia"};

// The columns the bold-grids option sets in bold.
bool BoldInGrid(std::string_view field) {
    for (const char* name : {"sPrioridad", "sFechaEspIni", "sEstado", "Dias", "Descripcion"})
        if (field == name) return true;
    return false;
}

// A missing field and a null one both give an empty text, so callers need no test of their own. A
// memo or other blob gives its content through AsString, the rest the text formatted for display.
std::string Shown(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    if (field == nullptr || field->IsNull()) return {};
    if (field->DataType() == ftBoolean) return field->AsBoolean() ? "Oui" : "Non";
    return field->IsBlob() ? field->AsString() : field->DisplayText();
}

// A field's caption in the grid, the detail pages and the record view.
std::string Caption(const TField& field) {
    // An empty caption, not a null pointer, means that the field has no special one; the field's
    // own display label then serves.
    const char* calculated = TasksWindow::CalculatedFieldCaption(field.FieldName());
    return *calculated ? calculated : field.DisplayLabel();
}

// Keeps "no days" apart from zero days. The grid colours flatten the missing value to 0, while the
// record view hands the optional on to its style rule.
std::optional<int> DaysOf(TDataSet& dataSet) {
    TField* days = dataSet.FindField("Dias");
    if (days == nullptr || days->IsNull()) return std::nullopt;
    return days->AsInteger();
}

// The owner deletes the action. The object name matters as much as the caption, since menus,
// toolbars and settings code can look objects up by it; a null shortcut leaves the action without
// a key.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const char* shortcut = nullptr) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    if (shortcut != nullptr) action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
    return action;
}

// Made without a parent: the layout it is put into passes it to the page's widget, which then owns
// it.
QPlainTextEdit* ReadOnlyMemo(const char* name) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setReadOnly(true);
    return memo;
}

}  // namespace

// The order of the steps matters. The toolbars and menus take actions that BuildActions has made,
// and UpdateRecordInfo writes to the information pages and calls sheet_ without a null test. So
// the pages and sheet_ must exist before the query is rebuilt and before RestoreSettings applies
// filters and shows a page, as both can lead to UpdateRecordInfo.
TFormObjetivos::TFormObjetivos(QWidget* owner, TFormModuloDatos& module, TTasksWindowServices services)
    : tFormMdi(owner, TasksModule), module_(module), query_(module.Dataset("QryTareas")), services_(std::move(services)) {
    setObjectName("FormObjetivos");
    HelpContext = 3410;
    // Rebuilding with the current order and the stored condition_ keeps the user's sorting and
    // filter over a refresh asked for by message.
    AnswerMessage(WM::kRefreshTasks,
                  [this] { module_.RebuildTasksQuery(query_, module_.CurrentTaskOrder, condition_, true); });
    AnswerMessage(WM::kApplyAppearance, [this] {
        ApplyAppearance();
        ShowTitle();
        ShowTabLook();
        if (planner_ != nullptr) planner_->RefreshMonths(true);
    });
    AnswerMessage(WM::kEventTypesChanged, [this] { FillEventCombo(); });
    AnswerMessage(WM::kRecordsReloaded, [this] {
        UpdateRecordInfo();
        AfterPostWork();
    });
    setMinimumSize(500, 350);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    BuildActions();
    BuildToolBars(outer);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    splitter->setChildrenCollapsible(false);
    DbGrid = new TDBGrid(splitter);
    DbGrid->setObjectName("DbGrid");
    std::vector<TDBGrid::TColumn> columns;
    for (const auto& [field, caption] : kColumns) {
        const TField* shown = query_.FindField(field);
        // A field the query lacks gets no column, so the grid's column numbers equal the positions
        // in kColumns only while the fields before them exist.
        if (shown == nullptr) continue;
        TDBGrid::TColumn column{field, *caption ? caption : Caption(*shown)};
        for (const char* centred : kCentred)
            if (std::string_view(centred) == field) column.Alignment = Qt::AlignCenter;
        columns.push_back(std::move(column));
    }
    DbGrid->SetColumns(std::move(columns));
    DbGrid->SetDataSource(module_.DataSource("DsTareas"));
    for (int column = kFirstHiddenColumn; column <= kLastHiddenColumn; ++column) DbGrid->setColumnHidden(column, true);
    // The cells read with their record active: text, alignment and colour.
    DbGrid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        // Answered from the column before the field is looked at, so a cell without a field is
        // still aligned. An empty QVariant further down means that the view's default for that
        // role applies.
        if (role == Qt::TextAlignmentRole) return int(DbGrid->Column(column).Alignment);
        if (field == nullptr) return {};
        if (field->FieldName() == "pEvento")
            return role == Qt::DecorationRole && !field->IsNull() ? EventTypePicture(field->AsInteger()) : QVariant();
        if (role == Qt::DisplayRole) return ui::Q(field->DisplayText());
        const std::string name = field->FieldName();
        if (role == Qt::FontRole) {
            // The options are read at each call and not kept, so a changed option shows at the
            // next painting without the columns being built again.
            if (!Comun::Options().chbGridsBold || !BoldInGrid(name)) return {};
            QFont bold = DbGrid->font();
            bold.setBold(true);
            return bold;
        }
        // The key date in the options' highlighted-text colour, the days on
        // the special grid colour.
        if (role == Qt::BackgroundRole)
            return name == "Dias" ? QVariant(ui::ColorValueToQColor(Comun::Options().edColorEspecialGrids)) : QVariant();
        if (role != Qt::ForegroundRole) return {};
        if (name == "sFechaEspIni") return ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado);
        using CalendarFields::IntegerOf;
        // The deadline colour is asked of the module for the description cell alone; other cells
        // pass 0. This runs for each painted cell, so work added here is multiplied by the rows
        // and columns in view.
        const std::uint32_t deadline = name == "Descripcion" ? module_.TaskDeadlineColor(query_) : 0;
        const auto colour = CellColour(name, IntegerOf(query_, "Prioridad"), IntegerOf(query_, "Estado"),
                                       DaysOf(query_).value_or(0), deadline);
        return colour ? QVariant(ui::ColorValueToQColor(*colour)) : QVariant();
    });
    // Its menu is the window's "MenuGrid"; occurrences are edited from the
    // planner only.
    TControlEvents::Of(DbGrid).OnContextPopup = [this] {
        // The same menu serves the planner's items, where PrepareOccurrence may have left an
        // occurrence stored and both actions enabled. Opening it from the grid must undo that, or
        // a command would act on an occurrence chosen earlier in the planner. A negative start
        // means no occurrence.
        SetOccurrence(-1, -1);
        AccEditarRecurrencia->setEnabled(false);
        AccEliminarRecurrencia->setEnabled(false);
    };
    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEditar->trigger(); });
    GiveGridRecordKeys(*DbGrid, AccEditar, AccCrear, AccCopiar, AccEliminar);

    PanelInfo = new QWidget(splitter);
    PanelInfo->setObjectName("PanelInfo");
    auto* info = new QVBoxLayout(PanelInfo);
    info->setContentsMargins(0, 0, 0, 0);
    pcInfo = new QTabWidget(PanelInfo);
    pcInfo->setObjectName("pcInfo");
    pcInfo->setDocumentMode(true);
    info->addWidget(pcInfo);
    BuildInfoPages();
    splitter->addWidget(DbGrid);
    splitter->addWidget(PanelInfo);
    outer->addWidget(splitter, 1);
    // Neither the grid nor a shown panel goes below the splitter's minimum.
    DbGrid->setMinimumHeight(kMinimumPaneHeight);

    InstallQueryHandlers();
    // The sheet gets a question to ask, not a fixed value: the answer is yes only while the
    // spreadsheet page is the chosen one and the saved layouts are back in place. During the
    // constructor's own page changes the answer thus depends on LayoutsRestored too.
    sheet_ = std::make_unique<TRestingSheet>(module_, TasksModule, query_, [this] {
        return LayoutsRestored && pcInfo->currentIndex() == ipHojaCalc;
    });

    editor_ = std::make_unique<TFormEditarObjetivo>(module_, this);
    DataModule = &module_;
    DbNavDataSet = &query_;
    cxSSBook = book_.get();
    module_.RebuildTasksQuery(query_, 1, "", true);
    // RestoreSettings below filters and counts the records, so the query must be open by then even
    // if the rebuild left it closed.
    if (!query_.Active()) query_.Open();
    FillEventCombo();
    // The default height, which RestoreSettings replaces only by a stored height above 0.
    panel_.Height = 200;
    RestoreSettings();
    BuildMainMenu();
    // Its sheet page prints on Letter paper.
    AddPrinter(report::TQRPaperSize::Letter);
    SetupModuleWindow();
    ShowTitle();
}

TFormObjetivos::~TFormObjetivos() {
    // Torn down by hand, since members would otherwise go in reverse order of declaration. What
    // refers to the query or to the pages goes first: the sheet, the icon form's dataset pointer,
    // the planner and the editor.
    sheet_.reset();
    FormIconoOle->DataSet = nullptr;
    // A Qt parent deletes its children. Taking the book's widget off its page leaves the widget to
    // book_, so that it is not deleted a second time along with the page.
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    planner_.reset();
    editor_.reset();
    // An exception that leaves a destructor ends the program, so a failing close is swallowed
    // here.
    try {
        query_.Close();
    } catch (...) {
    }
    handlers_.reset();
}

void TFormObjetivos::BuildToolBars(QVBoxLayout* outer) {
    auto* title = new QToolBar(this);
    title->setObjectName("tbTitulo");
    ModuleToolBar::AddTitleImage(*title, TasksModule);
    cxLblTitulo = new QLabel(title);
    cxLblTitulo->setObjectName("cxLblTitulo");
    title->addWidget(cxLblTitulo);
    outer->addWidget(title);

    auto* main = new QToolBar(this);
    main->setObjectName("tbPrincipal");
    auto* menuNuevo = new QMenu(this);
    menuNuevo->setObjectName("MenuNuevo");
    menuNuevo->addAction(AccCrear);
    menuNuevo->addAction(AccCopiar);
    // Copying needs a current record, while adding works on an empty query too, so only the copy
    // item is tested each time the menu opens.
    connect(menuNuevo, &QMenu::aboutToShow, this, [this] { AccCopiar->setEnabled((query_.Active() && !query_.IsEmpty())); });
    auto* menuBorrar = new QMenu(this);
    menuBorrar->setObjectName("MenuBorrar");
    menuBorrar->addAction(AccEliminar);
    if (TFormComun* comun = FormComun())
        if (QAction* available = comun->Action("AccBorrarDisponibles")) menuBorrar->addAction(available);
    connect(menuBorrar, &QMenu::aboutToShow, this, [this] {
        TFormComun* comun = FormComun();
        // Looked up again at each opening instead of keeping the pointer from above, because the
        // common form may be absent or may not have this action.
        QAction* available = comun != nullptr ? comun->Action("AccBorrarDisponibles") : nullptr;
        if (available == nullptr) return;
        const bool records = (query_.Active() && !query_.IsEmpty());
        // Offered only while a filter or condition hides part of the tasks: 12 records shown of 40
        // enable it, 40 of 40 do not, and neither does an empty list.
        available->setEnabled(records && query_.RecordCount() < module_.GetModuleRecordCount(TasksModule));
    });
    ModuleToolBar::AddNavigator(*main, query_);
    for (QAction* action : {AccVentanaInfo, AccVer, AccEditar, AccCrear})
        main->addAction(action);
    ModuleToolBar::AddRecordButtons(*main);
    for (QAction* action : {AccMoverDiario, AccEliminar, AccInformes})
        main->addAction(action);
    ModuleToolBar::AddImportExportButton(*main);
    // The add and delete buttons drop their menus; the actions get none, since
    // each menu holds its own action.
    for (const auto& [action, menu] : {std::pair{AccCrear, menuNuevo}, std::pair{AccEliminar, menuBorrar}})
        if (auto* button = qobject_cast<QToolButton*>(main->widgetForAction(action))) {
            button->setMenu(menu);
            // With this mode the button's face still triggers its action and only the arrow opens
            // the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    outer->addWidget(main);

    auto* filters = new QToolBar(this);
    filters->setObjectName("tbFiltros");
    PanelNumReg = new QLabel(filters);
    PanelNumReg->setObjectName("PanelNumReg");
    filters->addWidget(PanelNumReg);
    cbFiltroPrioridad = new QComboBox(filters);
    cbFiltroPrioridad->setObjectName("cbFiltroPrioridad");
    // The position is the value: ApplyFilters passes the index as the priority, 0 for Urgente, 1
    // for Normale and 2 for Basse. Reordering or translating into another order would change what
    // is filtered.
    cbFiltroPrioridad->addItems({"Urgente", "Normale", "Basse"});
    cbFiltroEvento = new TEventFilterCombo(filters);
    cbFiltroEvento->setObjectName("cbFiltroEvento");
    cbFiltroEvento->setToolTip("Filtre d'événement");
    cbFiltroTareas = new QComboBox(filters);
    cbFiltroTareas->setObjectName("cbFiltroTareas");
    // The index here becomes the task filter's number in ApplyFilters, goes to the reports and is
    // stored in the options, so the items must stay in the order of TaskFilterItem.
    for (int i = 0; i < TaskFilters::TaskFilterCount; ++i)
        cbFiltroTareas->addItem(QString::fromUtf8(TaskFilters::TaskFilterItem(i)));
    cbFiltroTareas->setMaxVisibleItems(TaskFilters::TaskFilterCount);
    const struct {
        QComboBox* Combo;
        const char* Stepper;
        QAction* Clear;
    } filterCombos[] = {{cbFiltroPrioridad, "udFiltroPrioridad", AccSupPrioridad},
                        {cbFiltroEvento, "udFiltroEvento", AccSupFiltroEvento},
                        {cbFiltroTareas, "udFiltroTareas", AccSuprimirFiltroTipo}};
    for (const auto& filter : filterCombos) {
        // No choice means index -1. It is set before the handlers below are attached, so building
        // the bar does not apply a filter.
        filter.Combo->setCurrentIndex(-1);
        filters->addWidget(filter.Combo);
        ModuleToolBar::AddComboStepper(*filters, *filter.Combo, filter.Stepper);
        filters->addAction(filter.Clear);
    }
    for (QAction* action : {AccFiltrar, AccSuprimirFiltro, AccBuscar, AccRepBuscar, AccLocalizar, AccInformes})
        filters->addAction(action);
    ModuleToolBar::AddCloseButton(*filters);
    outer->addWidget(filters);

    // A choice in the priority and task filters, or Enter in them, applies it.
    TControlEvents::Of(cbFiltroPrioridad).OnClick = [this] {
        AccSupPrioridad->setEnabled(cbFiltroPrioridad->currentIndex() >= 0);
        ApplyFilters();
    };
    TControlEvents::Of(cbFiltroTareas).OnClick = [this] {
        AccSuprimirFiltroTipo->setEnabled(cbFiltroTareas->currentIndex() >= 0);
        ApplyFilters();
    };
    UtilSistema::AttachComboEnterKey(cbFiltroPrioridad);
    UtilSistema::AttachComboEnterKey(cbFiltroTareas);
    // The same event chosen again applies nothing; a choice is applied when
    // the list closes, not while it is open.
    const auto eventClick = [this] {
        // Both signals below lead here. While the list is open nothing happens; the first call
        // after it has closed applies the choice and stores its index, and a second call for the
        // same choice finds that index and returns. Without lastEventIndex_ one choice could
        // filter twice.
        const int index = cbFiltroEvento->currentIndex();
        if (cbFiltroEvento->DroppedDown() || index == lastEventIndex_) return;
        lastEventIndex_ = index;
        AccSupFiltroEvento->setEnabled(index >= 0);
        cbFiltroEvento->setToolTip(index >= 0 ? "Filtre d'événement : " + cbFiltroEvento->currentText()
                                              : QString("Filtre d'événement"));
        ApplyFilters();
    };
    connect(cbFiltroEvento, &QComboBox::activated, this, eventClick);
    connect(cbFiltroEvento, &TEventFilterCombo::ClosedUp, this, eventClick);
    // Each clear action drops its combo's filter and keeps the others.
    auto clearer = [this](QAction* action, QComboBox* combo, bool event) {
        // The inner lambda copies action, combo and event because they are parameters of clearer,
        // which has returned long before the action is triggered.
        connect(action, &QAction::triggered, this, [this, action, combo, event] {
            action->setEnabled(false);
            combo->setCurrentIndex(-1);
            if (event) {
                // Forgets the last event as well; otherwise choosing the same event again after
                // clearing would look like a repeat and eventClick would ignore it.
                lastEventIndex_ = -1;
                combo->setToolTip("Filtre d'événement");
            }
            ApplyFilters();
        });
    };
    clearer(AccSupPrioridad, cbFiltroPrioridad, false);
    clearer(AccSupFiltroEvento, cbFiltroEvento, true);
    clearer(AccSuprimirFiltroTipo, cbFiltroTareas, false);
}

void TFormObjetivos::BuildActions() {
    AccVentanaInfo = MakeAction(this, "AccVentanaInfo", "Ventana de In&formación");
    AccVer = MakeAction(this, "AccVer", "&Ver tareas", "Ctrl+J");
    AccEditar = MakeAction(this, "AccEditar", "&Editar tarea");
    AccCrear = MakeAction(this, "AccCrear", "&Añadir tarea");
    AccCopiar = MakeAction(this, "AccCopiar", "Copiar la tarea actual");
    AccMoverDiario = MakeAction(this, "AccMoverDiario", "&Mover al Diario");
    AccEliminar = MakeAction(this, "AccEliminar", "E&liminar tarea");
    AccInformes = MakeAction(this, "AccInformes", "&Informes", "Ctrl+P");
    AccSuprimirFiltroTipo = MakeAction(this, "AccSuprimirFiltroTipo", "Suprimir filtro de &tipo");
    AccEditarRecurrencia = MakeAction(this, "AccEditarRecurrencia", "Editar tarea recurrente");
    AccEliminarRecurrencia = MakeAction(this, "AccEliminarRecurrencia", "Eliminar tarea recurrente");
    AccFiltrar = MakeAction(this, "AccFiltrar", "&Filtrar", "Ctrl+T");
    AccSuprimirFiltro = MakeAction(this, "AccSuprimirFiltro", "&Suprimir filtro");
    AccBuscar = MakeAction(this, "AccBuscar", "&Buscar registro", "Ctrl+F");
    AccRepBuscar = MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda", "Ctrl+R");
    AccLocalizar = MakeAction(this, "AccLocalizar", "&Localizar registro", "Ctrl+L");
    AccSupFiltroEvento = MakeAction(this, "AccSupFiltroEvento", "Suprimir el filtro de evento");
    AccSupPrioridad = MakeAction(this, "AccSupPrioridad", "Suprimir filtro de pri&oridad");
    // At the start there is no filter to clear and no search to repeat. The filter handlers,
    // SetCondition and Find enable these later.
    for (QAction* action : {AccSuprimirFiltro, AccSupPrioridad, AccSupFiltroEvento, AccSuprimirFiltroTipo, AccRepBuscar})
        action->setEnabled(false);
    // Without the report service the action stays disabled; the handler tests the service again
    // because an empty std::function throws when called.
    AccInformes->setEnabled(static_cast<bool>(services_.ShowReports));
    // The control shortcuts act anywhere in the window (Enter, Insert and
    // Delete in the grid alone).
    for (QAction* action : {AccVer, AccInformes, AccFiltrar, AccBuscar, AccRepBuscar, AccLocalizar})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Qt honours a shortcut only for an action that belongs to a widget, and this context covers
    // that widget and its children. Adding the actions to the window itself makes the keys work
    // from the grid, the pages and the toolbars alike.
    addActions({AccVer, AccInformes, AccFiltrar, AccBuscar, AccRepBuscar, AccLocalizar});

    MenuGrid = new QMenu(this);
    MenuGrid->setObjectName("MenuGrid");
    for (QAction* action : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccEditarRecurrencia,
                            AccEliminarRecurrencia, AccMoverDiario})
        MenuGrid->addAction(action);

    connect(AccVentanaInfo, &QAction::triggered, this, [this] { ShowInfoPage(panel_.NextPage()); });
    connect(AccVer, &QAction::triggered, this, [this] { RunEditor(TaskEditor::emView); });
    connect(AccEditar, &QAction::triggered, this, [this] { RunEditor(TaskEditor::emEdit); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(TaskEditor::emAdd); });
    connect(AccEliminar, &QAction::triggered, this, [this] { RunEditor(TaskEditor::emDelete); });
    connect(AccCopiar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        auto* engine = dynamic_cast<TVdbDataSet*>(&query_);
        // The editor opens in the same add mode as for a new task; this flag on the engine's
        // dataset is the only difference. With another kind of dataset the cast gives null, no
        // flag is set and the command acts like a plain add.
        if (engine != nullptr) engine->SetCopyOnAppend(true);
        // The flag must not outlast this command, or the next ordinary add would start with it
        // set. The guard clears it however the block is left.
        TAtExit clear([&] {
            if (engine != nullptr) engine->SetCopyOnAppend(false);
        });
        RunEditor(TaskEditor::emAdd);
    });
    connect(AccMoverDiario, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        TFormMoverTareaDiario dialog(module_, query_, module_.Dataset("QryDiario"), this);
        dialog.Execute();
        // Run whatever the dialog's result, since the current task may have been removed and the
        // pages would go on showing it.
        UpdateRecordInfo();
    });
    connect(AccInformes, &QAction::triggered, this, [this] {
        // The index is -1 when no task filter is chosen.
        if (services_.ShowReports) services_.ShowReports(this, query_, cbFiltroTareas->currentIndex());
    });
    connect(AccEditarRecurrencia, &QAction::triggered, this, [this] { RunOccurrence(1); });
    connect(AccEliminarRecurrencia, &QAction::triggered, this, [this] { RunOccurrence(3); });
    connect(AccFiltrar, &QAction::triggered, this, [this] {
        // With a condition in force the dialog opens even on an empty list, so that a condition
        // that matches nothing can still be changed. Without one, an empty list has nothing to
        // filter.
        if (condition_.empty() && !HasRecords()) return;
        TFormPedirFiltro dialog(this);
        // The dialog edits a copy. If it is cancelled, condition_ still holds the text the present
        // query was built with.
        std::string condition = condition_;
        if (dialog.Execute(&query_, condition)) {
            SetCondition(condition);
            AccSuprimirFiltro->setEnabled(true);
        }
        FocusGrid();
    });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetCondition(""); });
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        FocusGrid();
        const TField* title = query_.FindField("Descripcion");
        // The condition and the query's filter go along as they stand, since the search runs on
        // the table BdTareas and not on this query. The result is the record's IdRegistro; 0 or
        // less leaves the current task where it is.
        const int id = LocalizarRegistro::LocateRecord(
            module_.DbVesoraBds, ModuleName(TasksModule), "BdTareas", "IdRegistro", "Descripcion",
            title != nullptr ? title->DisplayLabel() : "Descripcion", condition_, query_.Filtered(), query_.Filter(),
            true);
        if (id > 0) query_.Locate("IdRegistro", Variant(id), {});
    });
}

void TFormObjetivos::BuildMainMenu() {
    using namespace ModuleMenu;
    // The inner lists are the groups of the entry's items. The actions are the same objects as in
    // the toolbars, so enabling or disabling one shows in both places.
    const TRecordEntry entry =
        MakeRecordEntry(*this, "MenuTareas", "&Tareas", *AccVentanaInfo, {AccVer, AccEditar, AccCrear, AccCopiar},
                        {AccMoverDiario, AccEliminar, AccInformes},
                        {{AccSupPrioridad, AccSupFiltroEvento, AccSuprimirFiltroTipo},
                         {AccFiltrar, AccSuprimirFiltro},
                         {AccBuscar, AccRepBuscar, AccLocalizar}});
    MainMenuEntry = entry.Entry;
    OpcMenuVentanaInfo = entry.PageItem;

    // The grid's and the planner items' pop-up also offers the common commands.
    MenuGrid->addSeparator();
    AddCommonMenuItems(*MenuGrid, true);
    MenuGrid->addSeparator();
    MenuGrid->addAction(AccInformes);
    AddCommonAction(*MenuGrid, "OpcCerrarGrid", "AccCerrarFuncion");

    // The page items come over under the entry's information-window item;
    // the toolbar's information button drops the pages down.
    MenuVentanaInfo = CopyPageMenu(*MenuInfo, *OpcMenuVentanaInfo);
    // The toolbar is local to BuildToolBars, so it is found again by its object name. MenuInfo
    // comes from BuildInfoPages, which must have run before this.
    if (auto* toolbar = findChild<QToolBar*>("tbPrincipal"))
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(AccVentanaInfo)))
            button->setMenu(MenuInfo);
    // Two of these menus are locals of BuildToolBars and are reached by name only; renaming one
    // there would silently leave it out here.
    for (const char* name : {"MenuTareas", "MenuGrid", "MenuNuevo", "MenuBorrar"})
        if (auto* menu = findChild<QMenu*>(name)) RemoveItemImages(*menu);
}

void TFormObjetivos::BuildInfoPages() {
    // 0: every filled field of the task by category.
    cxVerticalGrid = new QTableWidget(0, 2);
    cxVerticalGrid->setObjectName("cxVerticalGrid");
    cxVerticalGrid->horizontalHeader()->hide();
    cxVerticalGrid->verticalHeader()->hide();
    cxVerticalGrid->setColumnWidth(0, 210);
    cxVerticalGrid->horizontalHeader()->setStretchLastSection(true);
    cxVerticalGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddPage(*pcInfo, cxVerticalGrid);

    // 1 and 2: read-only edits of the task's state, 2 with its notes.
    auto edits = [this](QFormLayout* form, const char* prefix, auto&& fields) {
        // Makes one read-only edit per field and remembers it with its field name in detailEdits_,
        // from which FillDetailPages fills both pages. The name joins prefix and field: "sEstado"
        // gives "edsEstado" on the detailed page and "edInfosEstado" on the summary. A field the
        // query lacks is labelled with its raw name and stays empty.
        for (const char* name : fields) {
            const TField* field = query_.FindField(name);
            auto* edit = new QLineEdit;
            edit->setObjectName(QString::fromUtf8(prefix) + name);
            edit->setReadOnly(true);
            form->addRow(ui::Q(field != nullptr ? Caption(*field) : name), edit);
            detailEdits_.emplace_back(edit, name);
        }
    };
    auto* detailed = new QWidget;
    auto* detailedForm = new QFormLayout(detailed);
    edits(detailedForm, "ed", kDetailFields);
    chbOcultarRecurrencia = new QCheckBox(QStringLiteral("Masquer les occurrences"), detailed);
    chbOcultarRecurrencia->setObjectName("chbOcultarRecurrencia");
    // A check box has no read-only mode. Refusing mouse and focus lets it show the value without
    // being greyed, and UpdateRecordInfo stays free to disable it for tasks it does not apply to.
    chbOcultarRecurrencia->setAttribute(Qt::WA_TransparentForMouseEvents);
    chbOcultarRecurrencia->setFocusPolicy(Qt::NoFocus);
    detailedForm->addRow(chbOcultarRecurrencia);
    AddPage(*pcInfo, detailed);

    auto* summary = new QWidget;
    auto* summaryLayout = new QHBoxLayout(summary);
    mNotas = ReadOnlyMemo("mNotas");
    summaryLayout->addWidget(mNotas, 1);
    auto* summaryForm = new QFormLayout;
    edits(summaryForm, "edInfo", kSummaryFields);
    summaryLayout->addLayout(summaryForm);
    AddPage(*pcInfo, summary);

    // 3: the notes alone.
    auto* notes = new QWidget;
    auto* notesLayout = new QVBoxLayout(notes);
    LblNotasSolo = new QLabel(QStringLiteral("Notes"), notes);
    LblNotasSolo->setObjectName("LblNotasSolo");
    mNotasSolo = ReadOnlyMemo("mNotasSolo");
    notesLayout->addWidget(LblNotasSolo);
    notesLayout->addWidget(mNotasSolo, 1);
    AddPage(*pcInfo, notes);

    // Becomes page 4. It is added even without a planner, since leaving it out would shift the
    // numbers of the pages after it.
    BuildPlannerPage();

    // 5: the persons in charge.
    auto* people = new QWidget;
    auto* peopleLayout = new QVBoxLayout(people);
    LblResponsables = new QLabel(QStringLiteral("Responsables"), people);
    LblResponsables->setObjectName("LblResponsables");
    mResponsables = ReadOnlyMemo("mResponsables");
    peopleLayout->addWidget(LblResponsables);
    peopleLayout->addWidget(mResponsables, 1);
    AddPage(*pcInfo, people);

    // Made before the attachment pages, which take the raw pointer; it is null when the service is
    // not given. book_ stays the holder.
    if (services_.MakeSpreadsheetBook) book_ = services_.MakeSpreadsheetBook();
    attachments_ = AddAttachmentPages(*pcInfo, services_.OleServices, book_.get());
    DbGridHistorial = attachments_.DbGridHistorial;
    mDocRtf = attachments_.mDocRtf;
    HojaCalcPage = attachments_.HojaCalcPage;
    LblNumBytesOle = attachments_.LblNumBytesOle;
    FormIconoOle = attachments_.FormIconoOle;
    Imagen = attachments_.Imagen;
    LblNumBytesImg = attachments_.LblNumBytesImg;
    // An empty widget that gives the "none" choice a page number. Choosing it makes ShowInfoPage
    // hide the whole panel.
    AddPage(*pcInfo, new QWidget);  // none
    // Without a planner its page cannot be chosen, as its menu item cannot.
    pcInfo->setTabEnabled(ipPlanner, planner_ != nullptr);
    // Clicks on a tab are led through ShowInfoPage, so that the panel state, the menu's check
    // marks and the page's data change together whichever way a page is chosen.
    FollowChosenInfoTab(*pcInfo, *this, [this] { return panel_.Page; }, [this](int page) { ShowInfoPage(page); });

    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName("MenuInfo");
    // Item number and page number are the same thing: MarkPages and ShowInfoPage index this menu's
    // actions by page. A separator or a further item among them would break that.
    for (int page = 0; page < PageCount; ++page) {
        QAction* item = MenuInfo->addAction(QString::fromUtf8(PageMenuItem(page)));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        if (page == ipPlanner) item->setEnabled(planner_ != nullptr);
        connect(item, &QAction::triggered, this, [this, page] { ShowInfoPage(page); });
    }
    // The memo menu and viewer on the three memos.
    TDataSource* source = module_.DataSource("DsTareas");
    AttachMemoHandlers(module_, *mNotas, source, "Notas");
    AttachMemoHandlers(module_, *mNotasSolo, source, "Notas");
    AttachMemoHandlers(module_, *mResponsables, source, "mResponsables");
    // The linked contact's row opens the contact.
    connect(cxVerticalGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // FillRecordView stores the field name in the value cell's user data. Heading rows have no
        // item in column 1, hence the null test.
        const QTableWidgetItem* value = cxVerticalGrid->item(row, 1);
        if (value == nullptr || value->data(Qt::UserRole).toString() != "sContacto") return;
        SendAppMessage(this, WM::kLinkedContact, 2);  // as the common edit-contact command does
    });
    ShowTabLook();
}

void TFormObjetivos::ShowTabLook() {
    // With the tabs shown the notes and the persons in charge need no
    // caption of their own.
    const bool labels = !Comun::Options().chbVerTabsInfo;
    LblNotasSolo->setVisible(labels);
    LblResponsables->setVisible(labels);
    // The size test covers calls made before MarkPages has filled pageMarks_, such as the one at
    // the end of BuildInfoPages.
    MarkInfoTabs(*pcInfo, [this](int page) { return std::size_t(page) < pageMarks_.size() && pageMarks_[page]; });
}

void TFormObjetivos::BuildPlannerPage() {
    PanelPlanner = new QWidget;
    PanelPlanner->setObjectName("PanelPlanner");
    auto* layout = new QVBoxLayout(PanelPlanner);
    layout->setContentsMargins(0, 0, 0, 0);
    if (services_.MakePlannerPage) {
        // The planner gets no pointer to this window, only the module, the query, the menu and
        // callbacks that lead back to the window's own commands.
        TTasksPlannerContext context;
        context.Parent = PanelPlanner;
        context.Module = &module_;
        context.Tasks = &query_;
        context.RunEditor = [this](int mode) { RunEditor(mode); };
        context.EditOccurrence = [this](int kind, TDateTime start, TDateTime end) {
            // Stored before the action is triggered, because the action's handler takes the dates
            // from these members. Kind 3 deletes the occurrence, other kinds edit it.
            SetOccurrence(start, end);
            (kind == 3 ? AccEliminarRecurrencia : AccEditarRecurrencia)->trigger();
        };
        context.ItemMenu = MenuGrid;
        context.PrepareOccurrence = [this](std::optional<std::pair<TDateTime, TDateTime>> occurrence) {
            // Occurrence commands need a current task whose Tipo is 1, an occurrence under the
            // pointer and an enabled edit action. If one of these is missing, both dates become
            // -1, so that RunOccurrence refuses even when called directly.
            const bool periodic = HasRecords() && CalendarFields::IntegerOf(query_, "Tipo") == 1;
            const bool enable = occurrence.has_value() && periodic && AccEditar->isEnabled();
            SetOccurrence(enable ? occurrence->first : -1, enable ? occurrence->second : -1);
            AccEditarRecurrencia->setEnabled(enable);
            AccEliminarRecurrencia->setEnabled(enable);
        };
        planner_ = services_.MakePlannerPage(context);
        if (planner_ != nullptr && planner_->Widget() != nullptr) layout->addWidget(planner_->Widget());
    }
    AddPage(*pcInfo, PanelPlanner);
}

void TFormObjetivos::InstallQueryHandlers() {
    // The callbacks write to the information pages, so they are installed after BuildInfoPages.
    // The object stays alive as long as they should run; the destructor drops it after closing the
    // query.
    handlers_ = std::make_unique<TChainedQueryHandlers>(
        query_,
        [this] {
            ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
            UpdateRecordInfo();
        },
        [this] { AfterPostWork(); }, [this] { UpdateRecordInfo(); });
}

// Taking the refilled combo's index as the last one keeps eventClick from treating the refill as a
// new choice.
void TFormObjetivos::FillEventCombo() { lastEventIndex_ = RefillEventTypeCombo(*cbFiltroEvento); }

void TFormObjetivos::ApplyFilters() {
    // Builds one filter text from all three combos, so changing one keeps the others. Priority and
    // task use the item's index, the event uses the id stored as item data. The tests are for 0 or
    // more because index 0 is a real choice: Urgente gives Priority 0, no choice leaves it unset.
    TaskFilters::TTaskFilterChoice choice;
    if (cbFiltroPrioridad->currentIndex() >= 0) choice.Priority = cbFiltroPrioridad->currentIndex();
    if (cbFiltroEvento->currentIndex() >= 0) choice.EventId = cbFiltroEvento->currentData().toInt();
    if (cbFiltroTareas->currentIndex() >= 0) choice.Task = cbFiltroTareas->currentIndex();
    // The present moment goes into the text when it is built; the text then stays as it is until
    // the filters are applied again.
    const std::string text = TaskFilters::FilterText(choice, ClockNow());
    // A combo that filters shows it in the options' information colour.
    for (QComboBox* combo : {cbFiltroPrioridad, static_cast<QComboBox*>(cbFiltroEvento), cbFiltroTareas}) {
        // Button and Base both get the colour so that it shows whichever of the two the style
        // paints. An unused combo goes back to the application's colour, which undoes an earlier
        // highlight.
        QPalette palette = combo->palette();
        const QColor base = combo->currentIndex() >= 0 ? ui::ColorValueToQColor(Comun::Options().edColorControlesInfo)
                                                       : QApplication::palette(combo).color(QPalette::Button);
        palette.setColor(QPalette::Button, base);
        palette.setColor(QPalette::Base, base);
        combo->setPalette(palette);
    }
    // Set before the filter changes, since the query's callbacks may already reach
    // UpdateRecordInfo while it is being set, and the planner must then reload and not just follow
    // the record.
    reloadPlanner_ = true;
    query_.SetFilter(text);
    // An empty text turns filtering off instead of leaving an empty filter active.
    query_.SetFiltered(!text.empty());
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    FocusGrid();
}

void TFormObjetivos::SetCondition(const std::string& where) {
    reloadPlanner_ = true;
    module_.RebuildTasksQuery(query_, module_.CurrentTaskOrder, where, true);
    // Stored only after the rebuild has succeeded. If the rebuild throws, condition_ still matches
    // the condition last in force, which the refresh message and the filter dialog use.
    condition_ = where;
    AccSuprimirFiltro->setEnabled(!where.empty());
    UpdateRecordInfo();
    FocusGrid();
}

bool TFormObjetivos::HasRecords() { return UtilSistema::HasRecords(&query_); }

void TFormObjetivos::Find(bool repeat) {
    if (!HasRecords()) return;
    FocusGrid();
    // Made at the first search and then kept, because repeating a search needs the text left in
    // its combo.
    if (!finder_) finder_ = std::make_unique<TFormBuscarTexto>(this);
    finder_->ShowSearch(&query_, repeat, nullptr, "");
    AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
    UpdateRecordInfo();
}

// All four editing modes pass here. A minimised window does nothing, and adding is the one mode
// allowed without a record. The dates -1 propose none for a new task. An exception goes to the
// global handler, so the pages are brought up to date afterwards even when the editor failed.
void TFormObjetivos::RunEditor(int mode) {
    if (isMinimized()) return;
    if (mode != TaskEditor::emAdd && !HasRecords()) return;
    try {
        editor_->OpenInMode(mode, query_, -1, -1, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    UpdateRecordInfo();
}

void TFormObjetivos::SetOccurrence(TDateTime start, TDateTime end) {
    occurrenceStart_ = start;
    occurrenceEnd_ = end;
}

// Kind 1 edits and kind 3 deletes the occurrence held in occurrenceStart_ and occurrenceEnd_,
// which SetOccurrence must have filled just before; a negative start returns at once. The window's
// own editor serves as the dialog for the replacement task.
void TFormObjetivos::RunOccurrence(int kind) {
    if (isMinimized() || !HasRecords() || occurrenceStart_ < 0) return;
    try {
        TaskRecords::EditarOcurrencia(kind, query_, occurrenceStart_, occurrenceEnd_, ReplacementEditor(*editor_),
                                      Avisos::CurrentBoxes());
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    if (kind == 1) UpdateRecordInfo();
}

// What follows a stored change or a reload: the count, the information pages, the planner's months
// if there is a planner, and the module's calendar tasks. Scrolling to another record needs just
// UpdateRecordInfo, which is why this is kept apart.
void TFormObjetivos::AfterPostWork() {
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    if (planner_ != nullptr) planner_->RefreshMonths(true);
    module_.RefreshCalendarTasks();
}

void TFormObjetivos::UpdateRecordInfo() {
    // The single place that brings pages and actions in line with the current record, called by
    // the query's callbacks and after the commands. MarkPages may switch to a filled page, so it
    // must come before the tests of the current page below; otherwise the page left would be
    // filled and the page now shown would not.
    const bool records = query_.Active() && !query_.IsEmpty();
    FillDetailPages(records);
    ShowAttachments(attachments_, query_, records);
    MarkPages(records);
    if (pcInfo->currentIndex() == ipHistorial) FilterRecordHistory();
    chbOcultarRecurrencia->setEnabled(records && CalendarFields::IntegerOf(query_, "Tipo") == 1);
    // The planner reads the tasks through a filter it puts back afterwards;
    // the record move that putting back reports must not start another read,
    // or each read nests its filter in the next one's.
    if (planner_ != nullptr && !showing_ && !followingPlanner_ && query_.State() == dsBrowse &&
        !query_.ControlsDisabled() && pcInfo->currentIndex() == ipPlanner) {
        followingPlanner_ = true;
        TAtExit done([&] { followingPlanner_ = false; });
        // The reload request is cleared only after the planner has followed. A request made while
        // another page is shown, say by a filter, is thus kept until the planner is next brought
        // up to date, and a failed attempt leaves it standing.
        planner_->FollowRecord(reloadPlanner_);
        reloadPlanner_ = false;
    }
    sheet_->Moved(cxSSBook, pcInfo->currentIndex() == ipHojaCalc);
    // The record view is rebuilt row by row, so this is done only while it is in front.
    // ShowInfoPage calls this method after changing the page, which fills it when it is chosen.
    if (pcInfo->currentIndex() == ipTodos) FillRecordView();
    // Without a record the state is passed as -1, so that no field is read from an empty query.
    AccMoverDiario->setEnabled(CanMoveToDiary(records, records ? CalendarFields::IntegerOf(query_, "Estado") : -1));
    AccCopiar->setEnabled(records);
}

void TFormObjetivos::FillDetailPages(bool records) {
    for (auto& [edit, name] : detailEdits_) {
        edit->setText(records ? ui::Q(Shown(query_, name)) : QString());
        // Setting a long text leaves the cursor at its end and the start out of sight; moving it
        // back shows the beginning.
        edit->setCursorPosition(0);
    }
    // FieldByName is reached only with a record. A null value counts as not checked.
    chbOcultarRecurrencia->setChecked(records && !query_.FieldByName("fOcultarRecurrencia")->IsNull() &&
                                      query_.FieldByName("fOcultarRecurrencia")->AsBoolean());
    const QString notes = records ? ui::Q(Shown(query_, "Notas")) : QString();
    mNotas->setPlainText(notes);
    mNotasSolo->setPlainText(notes);
    mResponsables->setPlainText(records ? ui::Q(Shown(query_, "mResponsables")) : QString());
}

void TFormObjetivos::FillRecordView() {
    cxVerticalGrid->setRowCount(0);
    if (!query_.Active() || query_.IsEmpty()) return;
    using CalendarFields::IntegerOf;
    const std::uint32_t deadline = module_.TaskDeadlineColor(query_);
    for (const TRecordViewCategory& category : RecordViewCategories()) {
        // The heading row is put in before it is known whether a field will follow, and its number
        // is kept to remove it again if none does.
        const int heading = cxVerticalGrid->rowCount();
        cxVerticalGrid->insertRow(heading);
        auto* title = new QTableWidgetItem(QString::fromUtf8(category.Caption));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setBackground(QColor(0xe8, 0xec, 0xf4));
        cxVerticalGrid->setItem(heading, 0, title);
        cxVerticalGrid->setSpan(heading, 0, 1, 2);
        for (const char* name : category.Fields) {
            TField* field = query_.FindField(name);
            if (field == nullptr || field->IsNull()) continue;
            // Some fields do not show their own value: pEvento holds a number and takes the text
            // of sEvento, while the document and the image just report that they are there.
            // Without a document or image the text is empty and the row is left out below.
            std::string text = name == std::string_view("pEvento")
                                   ? Shown(query_, "sEvento")
                                   : name == std::string_view("fBlobOle") ? (field->AsBoolean() ? "Document attaché" : "")
                                   : name == std::string_view("Imagen")   ? (field->AsString().empty() ? "" : "Image")
                                                                          : Shown(query_, name);
            if (text.empty()) continue;
            const int row = cxVerticalGrid->rowCount();
            cxVerticalGrid->insertRow(row);
            cxVerticalGrid->setItem(row, 0, new QTableWidgetItem(ui::Q(Caption(*field))));
            // The pair goes first; replacing the single line feed first would leave stray carriage
            // returns in the text. A three-line note becomes one line with dots between its parts.
            auto* value = new QTableWidgetItem(ui::Q(text).replace("\r\n", " · ").replace('\n', " · "));
            value->setData(Qt::UserRole, QString::fromUtf8(name));
            if (name == std::string_view("pEvento")) value->setIcon(EventTypePicture(field->AsInteger()).value<QIcon>());
            const auto style = RecordViewStyle(name, IntegerOf(query_, "Prioridad"), IntegerOf(query_, "Estado"),
                                               DaysOf(query_), deadline);
            if (style) {
                value->setForeground(ui::ColorValueToQColor(style->Colour));
                QFont font = value->font();
                font.setBold(style->Bold);
                value->setFont(font);
            }
            cxVerticalGrid->setItem(row, 1, value);
        }
        // A category without a filled row is not shown.
        if (cxVerticalGrid->rowCount() == heading + 1) cxVerticalGrid->removeRow(heading);
    }
}

void TFormObjetivos::MarkPages(bool records) {
    // Finds out which pages hold something for the current task, sets their menu items in bold and
    // marks their tabs. Without a record all marks are cleared.
    std::vector<bool> filled(PageCount, false);
    if (records) {
        const TMarkFieldReader read = [this](const std::string& name) -> std::optional<TMarkField> {
            TField* field = query_.FindField(name);
            if (field == nullptr) return std::nullopt;
            TMarkField mark;
            // An empty memo counts as null, so a page is not marked for a blob that exists but
            // holds nothing. Number is set only for a whole-number field with a value.
            mark.Null = field->IsNull() || (field->IsBlob() && field->AsString().empty());
            mark.Numeric = field->DataType() == ftInteger || field->DataType() == ftSmallint;
            if (mark.Numeric && !mark.Null) mark.Number = field->AsInteger();
            return mark;
        };
        // The spreadsheet is asked of the module separately, while the other pages are judged by
        // the query's fields through the reader.
        filled = FilledPages(read, Comun::HasBlob(module_, Comun::kBlobSpreadsheet, query_));
    }
    const QList<QAction*> items = MenuInfo->actions();
    for (int page = 0; page < PageCount && page < items.size(); ++page) {
        QFont font = items[page]->font();
        font.setBold(filled[page]);
        items[page]->setFont(font);
    }
    ModuleMenu::FollowPageMenu(*MenuInfo, MenuVentanaInfo);
    pageMarks_ = filled;
    ShowTabLook();
    // The option shows a filled page in place of an empty one.
    if (!records || !Comun::Options().chbCambiarVentanaInfo) return;
    // Works with page names, so the callback turns a name back into its number to look up the
    // mark; an unknown name counts as empty. An empty result means that the present page stays.
    const std::string page = FilledPageToShow(PageName(pcInfo->currentIndex()), [&](std::string_view name) {
        for (int i = 0; i < PageCount; ++i)
            if (name == PageName(i)) return static_cast<bool>(filled[i]);
        return false;
    });
    for (int i = 0; i < PageCount && !page.empty(); ++i)
        if (page == PageName(i) && i != pcInfo->currentIndex()) {
            // Repeats the needed steps of ShowInfoPage instead of calling it, because that method
            // ends in UpdateRecordInfo, which calls MarkPages again, and would also pull the focus
            // to the grid at every record change.
            panel_ = panel_.Choose(i);
            pcInfo->setCurrentIndex(i);
            for (int k = 0; k < items.size(); ++k) items[k]->setChecked(k == i);
            ModuleMenu::FollowPageMenu(*MenuInfo, MenuVentanaInfo);
            if (i == ipHistorial) RefreshRecordHistory();
        }
}

// The one way for the user to change the page, from tab, menu or button. A number out of range, or
// the planner's without a planner, is ignored and the present page stays.
void TFormObjetivos::ShowInfoPage(int page) {
    if (page < 0 || page >= PageCount) return;
    if (page == ipPlanner && planner_ == nullptr) return;
    // Taken before panel_ changes, while the panel still has the height the user dragged it to.
    // Choosing "none" and then a page again brings that height back.
    if (panel_.Page != panel_.NonePage() && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    panel_ = panel_.Choose(page);
    pcInfo->setCurrentIndex(page);
    PanelInfo->setVisible(page != panel_.NonePage());
    // The minimum is lifted along with hiding the panel and set again when a page is shown.
    PanelInfo->setMinimumHeight(page != panel_.NonePage() ? kMinimumPaneHeight : 0);
    if (page != panel_.NonePage()) PlacePanel();
    const QList<QAction*> items = MenuInfo->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == page);
    ModuleMenu::FollowPageMenu(*MenuInfo, MenuVentanaInfo);
    if (page == ipHistorial) RefreshRecordHistory();
    // Set before the update below, so that a planner just brought to the front reads its tasks
    // afresh.
    if (page == ipPlanner) reloadPlanner_ = true;
    UpdateRecordInfo();
    FocusGrid();
}

void TFormObjetivos::PlacePanel() {
    auto* splitter = findChild<QSplitter*>("Splitter");
    const int total = splitter != nullptr ? splitter->height() : 0;
    // Before the window has its size the panel's height waits for the show.
    if (total <= panel_.Height) return;
    // The panel keeps its height and the grid gets the rest: with 600 in all and a panel of 200
    // the sizes are 400 and 200. A total of 150 returned above, leaving the call in showEvent to
    // place it later.
    splitter->setSizes({total - panel_.Height, panel_.Height});
}

void TFormObjetivos::ShowTitle() {
    cxLblTitulo->setText(ui::Q(TitleText(Comun::Options().chbSemanasEnFechas, ClockNow())));
}

void TFormObjetivos::showEvent(QShowEvent* event) {
    // While the base class shows the window, UpdateRecordInfo does not drive the planner and an
    // activation does not refresh its months. The guard lowers the flag again even if showing
    // throws.
    showing_ = true;
    TAtExit done([&] { showing_ = false; });
    tFormMdi::showEvent(event);
    ShowTitle();
    // The common look took the pages' pictures.
    ShowTabLook();
    if (panel_.Page != panel_.NonePage()) PlacePanel();
}

void TFormObjetivos::RestoreSettings() {
    const TOptionRecord& options = Comun::Options();
    // The value 255 is the mark SaveSettings writes, so options never saved by this window fall
    // through to the defaults, as they do when remembering windows is switched off.
    if (options.chbParamVentanas && options.TasksSaved == 255) {
        const std::optional<int> filter = FilterFromStored(options.cbFiltroTareas);
        cbFiltroTareas->setCurrentIndex(filter ? *filter : -1);
        // Set by hand so that the clear action matches the restored filter whether or not a change
        // made by code reaches the combo's click handler.
        AccSuprimirFiltroTipo->setEnabled(filter.has_value());
        if (options.TasksInfoHeight > 0) panel_.Height = options.TasksInfoHeight;
        ApplyFilters();
        const int page = options.TasksPage;
        // A stored number beyond the last page, or the planner's when there is none now, falls
        // back to page 0, since ShowInfoPage would ignore it and choose nothing.
        ShowInfoPage(page < PageCount && (page != ipPlanner || planner_ != nullptr) ? page : 0);
    } else {
        cbFiltroTareas->setCurrentIndex(-1);
        ApplyFilters();
        ShowInfoPage(0);
    }
}

void TFormObjetivos::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    // Reads the dragged height as ShowInfoPage does. With the panel hidden, panel_ still holds the
    // last height seen, and that one is stored.
    if (panel_.Page != panel_.NonePage() && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    options.TasksSaved = 255;
    // The reverse of FilterFromStored in RestoreSettings; the two must change together, or a saved
    // filter would come back as another one.
    options.cbFiltroTareas = StoredFilterIndex(cbFiltroTareas->currentIndex() >= 0
                                                   ? std::optional<int>(cbFiltroTareas->currentIndex())
                                                   : std::nullopt);
    options.TasksPage = static_cast<std::uint8_t>(panel_.Page);
    options.TasksInfoHeight = static_cast<std::uint16_t>(panel_.StoredHeight());
}

bool TFormObjetivos::event(QEvent* event) {
    // Coming back to the window reloads the planner's months when they are in front, so that they
    // take up changes made elsewhere meanwhile. The event still goes on to the base class.
    if (event->type() == QEvent::WindowActivate && !showing_ && planner_ != nullptr &&
        pcInfo->currentIndex() == ipPlanner)
        planner_->RefreshMonths(true);
    return tFormMdi::event(event);
}

void TFormObjetivos::closeEvent(QCloseEvent* event) {
    // Done before the base class handles the close, while the combos and the panel still have
    // their state. The settings go into the options record even if the close is then refused.
    SaveSettings();
    tFormMdi::closeEvent(event);
}

}  // namespace vesora
