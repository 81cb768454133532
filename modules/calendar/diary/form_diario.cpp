// The diary window's widgets, actions and wiring.
#include "modules/calendar/diary/form_diario.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/common/module_menu.h"
#include "modules/calendar/common/module_toolbar.h"
#include "modules/calendar/common/module_window_support.h"
#include "modules/calendar/common/record_view_rows.h"
#include "modules/calendar/diary/diary_filters.h"
#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/record_view.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/common_routine_rules.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"

namespace vesora {
namespace {

using namespace DiaryWindow;

// The grid's columns: field, title (empty: the field's label), title centred.
struct TColumnDesign {
    const char* Field;
    const char* Title;
    bool Centred;
};
// The order here is the order on screen. A field the query lacks is skipped when the grid is
// built, so the columns shown can be fewer than those listed.
const TColumnDesign kColumns[] = {
    {"pEvento", "Événement", false}, {"sFecha", "", true},         {"Descripcion", "", false},
    {"sTiempoTranscurrido", "", false}, {"NumHistoriales", "", true}, {"sContacto", "", false},
    {"FechaModif", "", false},       {"fBlobOle", "", false},
};

// The information pages' menu items, in page order.
const char* const kInfoItems[PageCount] = {
    "Información completa", "Información y notas",  "N&otas",  "Historial", "Documento de texto",
    "Hoja de cálculo",      "Documento incrustado", "Imagen",  "&Ninguna",
};

// The content pages and the fields that mark them.
struct TPageMark {
    // Used as an index into marks_ and into the page menu, so it must stay below PageCount and
    // agree with the order of kInfoItems.
    int Page;
    const char* Name;
    const char* Fields;
};
// Pages 0, 1 and 8 have no entry here, so their marks stay false and the automatic change of page
// in MarkPages does not pick them.
const TPageMark kMarks[] = {
    {2, "tsNotas", "Notas"},     {3, "tsHistorial", "NumHistoriales"}, {4, "tsDocRtf", "mDocRtf"},
    {5, "tsHojaCalc", ""},       {6, "tsDocumento", "BlobOle"},        {7, "tsImagen", "Imagen"},
};

QAction* MakeAction(QObject* owner, const char* name, const char* caption, const QKeySequence& keys = {}) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    action->setShortcut(keys);
    return action;
}

// A field's text on the current record; a memo's whole text.
std::string FieldText(TDataSet& dataSet, const char* name) {
    // A closed or empty dataset, an absent field and a null value all give an empty text, so
    // UpdateRecordInfo can fill its widgets without testing for a record first.
    if (!dataSet.Active() || dataSet.IsEmpty()) return {};
    TField* field = dataSet.FindField(name);
    if (field == nullptr || field->IsNull()) return {};
    return field->DataType() == ftMemo ? field->AsString() : field->DisplayText();
}

// A filter combo shows the information colour while it filters.
void PaintFilterCombo(QComboBox& combo, bool filtering) {
    QPalette palette = combo.palette();
    // Only the base colour changes. The plain one comes from the application's palette, because
    // the combo's own may still hold the information colour from the last filter.
    palette.setColor(QPalette::Base, filtering ? ui::ColorValueToQColor(Comun::Options().edColorControlesInfo)
                                               : QApplication::palette().color(QPalette::Base));
    combo.setPalette(palette);
}

// Null when there is no common form or it gives no such action, so the caller has to test before
// adding it to a menu.
QAction* CommonAction(const char* name) {
    TFormComun* comun = FormComun();
    return comun != nullptr ? comun->Action(name) : nullptr;
}

}  // namespace

// The order of the steps matters: actions come before the menus and toolbars that hold them, the
// widgets before the query's handlers that write to them, and the opened query before
// RestoreSettings, which filters it and shows a page.
TFormDiario::TFormDiario(QWidget* owner, TFormModuloDatos& module, TDiaryWindowServices services)
    : tFormMdi(owner, kModule), module_(module), query_(module.Dataset("QryDiario")), services_(std::move(services)) {
    setObjectName("FormDiario");
    HelpContext = 3510;
    // Colours, bold titles and tab marks are derived from the options, so each is worked out again
    // here. The grid's cells read the options while painting and need only a repaint.
    AnswerMessage(WM::kApplyAppearance, [this] {
        ApplyAppearance();
        LblNotas->setVisible(!Comun::Options().chbVerTabsInfo);
        MarkInfoTabs(*pcInfo, [this](int page) { return PageMarked(page); });
        PaintFilterCombo(*cbFiltroDiario, cbFiltroDiario->currentIndex() >= 0);
        DbGrid->viewport()->update();
    });
    AnswerMessage(WM::kEventTypesChanged, [this] { FillEventCombo(); });
    setMinimumSize(500, 350);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = new QToolBar(this);
    title->setObjectName("tbTitulo");
    ModuleToolBar::AddTitleImage(*title, 6);
    LblTitulo = new QLabel(" Gestion du journal personnel", title);
    LblTitulo->setObjectName("cxLblTitulo");
    title->addWidget(LblTitulo);
    outer->addWidget(title);

    BuildActions();
    BuildMenus();
    BuildMainMenu();
    auto* tools = new QToolBar(this);
    tools->setObjectName("tbPrincipal");
    ModuleToolBar::AddNavigator(*tools, query_);
    for (QAction* action : {AccVentanaInfo, AccVer, AccEditar, AccCrear})
        tools->addAction(action);
    ModuleToolBar::AddRecordButtons(*tools);
    for (QAction* action : {AccEliminar, AccInformes})
        tools->addAction(action);
    ModuleToolBar::AddImportExportButton(*tools);
    // The toolbar makes the button for an action by itself, so it has to be looked up afterwards;
    // the cast gives null, and no menu, if the action has no tool button.
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(AccCrear))) button->setMenu(MenuNuevo);
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(AccEliminar))) button->setMenu(MenuBorrar);
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(AccVentanaInfo))) button->setMenu(MenuInfo);
    outer->addWidget(tools);

    auto* filters = new QToolBar(this);
    filters->setObjectName("tbFiltros");
    PanelNumReg = new QLabel(filters);
    PanelNumReg->setObjectName("PanelNumReg");
    filters->addWidget(PanelNumReg);
    cbFiltroEvento = new TEventFilterCombo(filters);
    cbFiltroEvento->setObjectName("cbFiltroEvento");
    cbFiltroEvento->setToolTip(ui::Q(EventHint("")));
    filters->addWidget(cbFiltroEvento);
    ModuleToolBar::AddComboStepper(*filters, *cbFiltroEvento, "udFiltroEvento");
    filters->addAction(AccSupFiltroEvento);
    cbFiltroDiario = new QComboBox(filters);
    cbFiltroDiario->setObjectName("cbFiltroDiario");
    for (int i = 0; i < DiaryFilters::PeriodCount; ++i)
        cbFiltroDiario->addItem(QString::fromUtf8(DiaryFilters::PeriodItem(i)));
    cbFiltroDiario->setMaxVisibleItems(DiaryFilters::PeriodCount);
    // Qt selects the first item added to an empty combo. Going back to -1 leaves the period open
    // until one is chosen or restored.
    cbFiltroDiario->setCurrentIndex(-1);
    QFont bold = cbFiltroDiario->font();
    bold.setBold(true);
    cbFiltroDiario->setFont(bold);
    filters->addWidget(cbFiltroDiario);
    ModuleToolBar::AddComboStepper(*filters, *cbFiltroDiario, "udFiltroDiario");
    for (QAction* action : {AccSuprimirFecha, AccFiltrar, AccSuprimirFiltro, AccBuscar, AccRepBuscar,
                            AccLocalizar, AccInformes})
        filters->addAction(action);
    ModuleToolBar::AddCloseButton(*filters);
    outer->addWidget(filters);
    UtilSistema::AttachComboEnterKey(cbFiltroDiario);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    // Dragging cannot reduce either pane to nothing; the panel disappears only through page 8,
    // which ShowInfoPage hides.
    splitter->setChildrenCollapsible(false);
    DbGrid = new TDBGrid(splitter);
    DbGrid->setObjectName("DbGrid");
    DbGrid->setMinimumHeight(MinPanelHeight);
    // Cells are not edited in place, which leaves the double-click free to trigger AccEditar.
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::vector<TDBGrid::TColumn> columns;
    for (const TColumnDesign& design : kColumns) {
        const TField* shown = query_.FindField(design.Field);
        if (shown == nullptr) continue;
        TDBGrid::TColumn column{design.Field, *design.Title ? design.Title : shown->DisplayLabel()};
        if (design.Centred) column.Alignment = Qt::AlignCenter;
        columns.push_back(std::move(column));
    }
    DbGrid->SetColumns(std::move(columns));
    DbGrid->SetDataSource(module_.DataSource("DsDiario"));
    // The date column's title stands out. The grid, not the window, is
    // asked: the header still reads titles while the window goes.
    DbGrid->DataModel()->HeaderReader = [grid = DbGrid, titles = DbGrid->DataModel()->HeaderReader](
                                            int section, int role) -> QVariant {
        // The range is tested before the column is fetched, so a negative or too large section
        // never reaches Column.
        const bool date = section >= 0 && std::size_t(section) < grid->Columns().size() &&
                          grid->Column(section).FieldName == "sFecha";
        if (role == Qt::FontRole && date) {
            QFont bold = grid->horizontalHeader()->font();
            bold.setBold(true);
            return bold;
        }
        // This is the reader that was set before the assignment: the captures are evaluated before
        // the member is overwritten, so the call does not come back to this lambda.
        return titles ? titles(section, role) : QVariant();
    };
    // The event column shows the type's picture only.
    DbGrid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        // Alignment depends on the column alone, so it is answered before the test for a null
        // field.
        if (role == Qt::TextAlignmentRole) return int(DbGrid->Column(column).Alignment);
        if (field == nullptr) return {};
        if (field->FieldName() == "pEvento") {
            // Answering nothing for the display role keeps the field's text from appearing beside
            // the picture.
            if (role != Qt::DecorationRole) return {};
            const QIcon icon = EventTypeIcon(field);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (role == Qt::DisplayRole) return ui::Q(field->DisplayText());
        // The date and the description stand out when the options ask for it.
        const bool important = field->FieldName() == "sFecha" || field->FieldName() == "Descripcion";
        if (!important || !Comun::Options().chbGridsBold) return {};
        if (role == Qt::ForegroundRole) return ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado);
        if (role == Qt::FontRole) {
            QFont bold = DbGrid->font();
            bold.setBold(true);
            return bold;
        }
        return {};
    });

    PanelInfo = new QWidget(splitter);
    PanelInfo->setObjectName("PanelInfo");
    auto* info = new QVBoxLayout(PanelInfo);
    info->setContentsMargins(0, 0, 0, 0);
    pcInfo = new QTabWidget(PanelInfo);
    pcInfo->setObjectName("pcInfo");
    pcInfo->setDocumentMode(true);
    info->addWidget(pcInfo);
    BuildRecordView();
    // Tabs are added in page order, because ShowInfoPage uses the page number directly as the tab
    // index. The record view must already be built, as its widget is the first tab.
    AddInfoTab(*pcInfo, cxVerticalGrid, "tsTodos", kInfoItems[0]);
    AddInfoTab(*pcInfo, BuildInfoPage(), "tsInfo", kInfoItems[1]);
    auto* notesPage = new QWidget;
    auto* notesLayout = new QVBoxLayout(notesPage);
    LblNotas = new QLabel("Notas", notesPage);
    LblNotas->setObjectName("LblNotas");
    mNotas = new QPlainTextEdit(notesPage);
    mNotas->setObjectName("mNotas");
    mNotas->setReadOnly(true);
    notesLayout->addWidget(LblNotas);
    notesLayout->addWidget(mNotas, 1);
    AddInfoTab(*pcInfo, notesPage, "tsNotas", kInfoItems[2]);
    // The spreadsheet is optional. Without the service book_ stays null, and so does cxSSBook,
    // which the code that loads sheets tests first.
    if (services_.MakeSpreadsheetBook) book_ = services_.MakeSpreadsheetBook();
    // Assigns just the TRecordInfoPages part of the window, the widgets the helper made. It has to
    // run between the notes tab and the last one, since pages 3 to 7 take their tab indexes from
    // this position.
    static_cast<TRecordInfoPages&>(*this) = AddRecordInfoPages(*pcInfo, *this, book_.get(), services_.OleServices);
    AddInfoTab(*pcInfo, new QWidget, "tsNinguna", kInfoItems[NonePage]);
    FollowChosenInfoTab(*pcInfo, *this, [this] { return panel_.Page; }, [this](int page) { ShowInfoPage(page); });
    // Grid first, panel second: both setSizes calls in this class pass their heights in that
    // order.
    splitter->addWidget(DbGrid);
    splitter->addWidget(PanelInfo);
    outer->addWidget(splitter, 1);
    // A panel dragged lower than the least height gets it back, unless it
    // is collapsed.
    connect(splitter, &QSplitter::splitterMoved, this, [this, splitter] {
        if (panel_.Page == NonePage) return;
        const int total = splitter->height();
        // In a splitter 600 high, a panel dragged down to 80 is put back to 120 and the grid gets
        // 480. At 240 or less nothing is forced, since the two panes could not both keep 120.
        if (PanelInfo->height() < MinPanelHeight && total > 2 * MinPanelHeight)
            splitter->setSizes({total - MinPanelHeight, MinPanelHeight});
        panel_.Height = PanelInfo->height();
    });

    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEditar->trigger(); });
    connect(cbFiltroDiario, &QComboBox::activated, this, [this] { PeriodClick(); });
    // A choice can arrive both as activated and as ClosedUp. EventClick ignores a call made with
    // the list still down or with the index unchanged, so one choice filters once.
    connect(cbFiltroEvento, &QComboBox::activated, this, [this] { EventClick(); });
    connect(cbFiltroEvento, &TEventFilterCombo::ClosedUp, this, [this] { EventClick(); });

    auto count = [this] { ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount())); };
    // The query comes from the data module and not from the window, so its handlers live in an
    // object of their own that the destructor can drop.
    handlers_ = std::make_unique<TQueryHandlers>(
        query_, TQueryHandlers::THandlers{.AfterOpen = count,
                                          .AfterPost = count,
                                          .AfterDelete = count,
                                          .AfterScroll = [this] { RecordScrolled(); }});

    // UpdateRecordInfo starts this timer when the record on the sheet page changes;
    // AfterScrollTimer then does the loading and starts it again for as long as sheet_ asks for
    // another step.
    sheetTimer_ = ui::CurrentClock().CreateTimer();
    sheetTimer_->SetInterval(250);
    sheetTimer_->OnTimer = [this] { AfterScrollTimer(); };

    editor_ = std::make_unique<TFormEditarDiario>(module_, this);
    DataModule = &module_;
    DbNavDataSet = &query_;
    // Set before the query is rebuilt and opened, because a scroll during that work can already
    // reach the part of UpdateRecordInfo that tests cxSSBook.
    cxSSBook = book_.get();
    module_.RebuildDiaryQuery(query_, "", false);
    if (!query_.Active()) query_.Open();
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    FillEventCombo();
    // The height for a window with nothing saved; RestoreSettings can replace it.
    panel_.Height = 200;
    RestoreSettings();
    // Its record view and sheet page print on Letter paper.
    AddPrinter(report::TQRPaperSize::Letter);
    SetupModuleWindow();
    if (query_.Active() && !query_.IsEmpty()) query_.Last();
    // An empty query is not scrolled above, and a scroll in a window not yet active is only noted
    // for later, so the pages are filled here in any case.
    UpdateRecordInfo();
}

// Users of the query go before the query: first the timer, so that no tick meets a closing
// dataset, then the views bound to it and the editor. The handlers are dropped after the close.
TFormDiario::~TFormDiario() {
    sheetTimer_.reset();
    FormIconoOle->DataSet = nullptr;
    cxVerticalGrid->SetDataSource(nullptr);
    // Qt deletes the children of a widget with it. Taking the book's widget out of the window
    // leaves it to book_ instead of to the tabs.
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    editor_.reset();
    // An exception leaving a destructor would end the program, so an error while closing the query
    // is dropped.
    try {
        query_.Close();
    } catch (...) {
    }
    handlers_.reset();
}

void TFormDiario::BuildRecordView() {
    TRecordViewRows rows(query_, 170);
    cxVerticalGrid = rows.View();
    const auto category = [&rows](const char* name, const std::string& caption) { return rows.Category(name, caption); };
    const auto editor = [&rows](grid::TRecordViewRow* parent, const char* field) { return rows.Editor(parent, field); };
    const std::vector<std::string>& names = Comun::ModuleNames();
    // The caption falls back to "Journal" when the list of names is too short to hold this
    // module's index.
    grid::TRecordViewRow* diary = category("catDiario", names.size() > kModule ? names[kModule] : "Journal");
    editor(diary, "Descripcion");
    rows.EventRow(diary, module_);
    editor(diary, "sFecha");
    editor(diary, "sTiempoTranscurrido");
    rows.ContactRow(diary);
    grid::TRecordViewRow* various = category("catVarios", "Divers");
    editor(various, "Notas");
    UtilDevExpress::SetupAlignedTextRow(*editor(various, "NumHistoriales"), taLeftJustify);
    editor(various, "fBlobOle")->Editor.Caption = "Document attaché";
    editor(various, "FechaModif");
    grid::TRecordViewRow* picture = category("catImagen", "Image");
    UtilDevExpress::SetupImageRow(*editor(picture, "Imagen"));
    // Captions and row settings were changed directly on the rows, so the view is told once, after
    // the last of them.
    cxVerticalGrid->Changed();
}

// These widgets are not bound to the query. UpdateRecordInfo writes their texts for the current
// record, so a field added here needs a line there too.
QWidget* TFormDiario::BuildInfoPage() {
    auto* page = new QWidget;
    page->setObjectName("tsInfo");
    auto* layout = new QFormLayout(page);
    edTranscurrido = new QLabel(page);
    edTranscurrido->setObjectName("edTranscurrido");
    mNotasInfo = new QPlainTextEdit(page);
    mNotasInfo->setObjectName("mNotasInfo");
    mNotasInfo->setReadOnly(true);
    edDocumento = new QLabel(page);
    edDocumento->setObjectName("edDocumento");
    edHistorial = new QLabel(page);
    edHistorial->setObjectName("edHistorial");
    auto row = [&](const char* name, const char* caption, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(caption), page);
        label->setObjectName(name);
        layout->addRow(label, field);
    };
    row("LblTranscurrido", "Transcurrido", edTranscurrido);
    row("LblNotasInfo", "Notas", mNotasInfo);
    row("LblDocumento", "Documento incrustado", edDocumento);
    row("LblHistorial", "Historial", edHistorial);
    return page;
}

void TFormDiario::BuildActions() {
    AccVentanaInfo = MakeAction(this, "AccVentanaInfo", "Ventana de In&formación");
    AccVer = MakeAction(this, "AccVer", "&Ver diario", QKeySequence("Ctrl+J"));
    AccEditar = MakeAction(this, "AccEditar", "&Editar diario", QKeySequence(Qt::Key_Return));
    AccCrear = MakeAction(this, "AccCrear", "&Añadir diario", QKeySequence(Qt::Key_Insert));
    AccCopiar = MakeAction(this, "AccCopiar", "Copiar el diario actual", QKeySequence("Alt+Ins"));
    AccEliminar = MakeAction(this, "AccEliminar", "E&liminar diario", QKeySequence(Qt::Key_Delete));
    AccInformes = MakeAction(this, "AccInformes", "&Informes", QKeySequence("Ctrl+P"));
    AccSuprimirFecha = MakeAction(this, "AccSuprimirFecha", "Suprimir filtro de f&echa");
    AccFiltrar = MakeAction(this, "AccFiltrar", "&Filtrar", QKeySequence("Ctrl+T"));
    AccFiltrar->setCheckable(true);
    AccSuprimirFiltro = MakeAction(this, "AccSuprimirFiltro", "&Suprimir Filtro");
    AccBuscar = MakeAction(this, "AccBuscar", "&Buscar registro", QKeySequence("Ctrl+F"));
    AccRepBuscar = MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda", QKeySequence("Ctrl+R"));
    AccLocalizar = MakeAction(this, "AccLocalizar", "&Localizar registro", QKeySequence("Ctrl+L"));
    AccSupFiltroEvento = MakeAction(this, "AccSupFiltroEvento", "Suprimir el filtro de evento");
    // These four drop a filter or repeat a search, so they stay disabled until there is a filter
    // to drop or a search has succeeded.
    for (QAction* action : {AccSuprimirFecha, AccSuprimirFiltro, AccRepBuscar, AccSupFiltroEvento})
        action->setEnabled(false);
    AccInformes->setEnabled(bool(services_.OpenReports));
    // Keys such as Insert, Delete or Ctrl+F count only while the focus is inside this window; with
    // the default context, the same keys in another open module window would be ambiguous.
    for (QAction* action : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccInformes, AccFiltrar, AccBuscar,
                            AccRepBuscar, AccLocalizar})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut of this context works from the widget its action was added to and from that
    // widget's children, so the window itself needs the actions besides the toolbars and menus.
    addActions({AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccInformes, AccFiltrar, AccBuscar, AccRepBuscar,
                AccLocalizar});

    // -1 names no page; ChooseInfoPage works out from the panel's present state which page
    // follows.
    connect(AccVentanaInfo, &QAction::triggered, this, [this] { ShowInfoPage(-1); });
    connect(AccVer, &QAction::triggered, this, [this] { RunEditor(DiaryRecords::emView); });
    connect(AccEditar, &QAction::triggered, this, [this] {
        if (AccEditar->isEnabled()) RunEditor(DiaryRecords::emEdit);
    });
    connect(AccEliminar, &QAction::triggered, this, [this] { RunEditor(DiaryRecords::emDelete); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(DiaryRecords::emAdd); });
    // A copy is add mode run while the query copies on append. That state is what BeginAdd tests
    // to tell a copy from a new entry, so the editor has to run inside the call.
    connect(AccCopiar, &QAction::triggered, this, [this] {
        if (HasRecords()) WithCopyOnAppend(query_, [this] { RunEditor(DiaryRecords::emAdd); });
    });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (!services_.OpenReports || !HasRecords()) return;
        services_.OpenReports(this, *cbFiltroDiario);
    });
    connect(AccFiltrar, &QAction::triggered, this, [this] {
        // The list may be empty because of the free filter itself, so the dialog is refused only
        // when there are no records and no condition to change.
        if (freeFilter_.empty() && !HasRecords()) {
            // A checkable action has already changed its check when triggered arrives, so leaving
            // early has to put it back.
            AccFiltrar->setChecked(false);
            return;
        }
        TFormPedirFiltro dialog(this);
        // The dialog works on a copy, so a cancel leaves freeFilter_ as it was.
        std::string condition = freeFilter_;
        if (dialog.Execute(&query_, condition)) SetFreeFilter(condition);
        // The click toggled the check even if the dialog was cancelled, so it is set again from
        // the condition really in force.
        AccFiltrar->setChecked(!freeFilter_.empty() || AccSuprimirFiltro->isEnabled());
        FocusGrid();
    });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetFreeFilter(""); });
    connect(AccSuprimirFecha, &QAction::triggered, this, [this] {
        AccSuprimirFecha->setEnabled(false);
        // Setting the index from code does not emit activated, so PeriodClick is not called and
        // the colour and the filter are brought up to date by hand.
        cbFiltroDiario->setCurrentIndex(-1);
        PaintFilterCombo(*cbFiltroDiario, false);
        ApplyFilters();
        FocusGrid();
    });
    connect(AccSupFiltroEvento, &QAction::triggered, this, [this] {
        AccSupFiltroEvento->setEnabled(false);
        cbFiltroEvento->setCurrentIndex(-1);
        // Without this reset, choosing the same event again would look unchanged to EventClick and
        // would not filter.
        lastEventIndex_ = -1;
        cbFiltroEvento->setToolTip(ui::Q(EventHint("")));
        ApplyFilters();
        PaintFilterCombo(*cbFiltroEvento, false);
        FocusGrid();
    });
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        FocusGrid();
        LocateByDescription(module_, query_, kModule, "BdDiario", freeFilter_);
    });
}

void TFormDiario::BuildMenus() {
    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName("MenuInfo");
    // An item's position equals its page number; MarkPages and ShowInfoPage both find items by
    // position in this menu's action list, so nothing may be inserted between them.
    for (int page = 0; page < PageCount; ++page) {
        QAction* item = MenuInfo->addAction(QString::fromUtf8(kInfoItems[page]));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, page] { ShowInfoPage(page); });
    }
    MenuNuevo = new QMenu(this);
    MenuNuevo->setObjectName("MenuNuevo");
    MenuNuevo->addActions({AccCrear, AccCopiar});
    connect(MenuNuevo, &QMenu::aboutToShow, this, [this] { AccCopiar->setEnabled(query_.Active() && !query_.IsEmpty()); });
    MenuBorrar = new QMenu(this);
    MenuBorrar->setObjectName("MenuBorrar");
    MenuBorrar->addAction(AccEliminar);
    // The action belongs to the common form and is not made for this window, so its enabled state
    // is worked out anew each time this menu opens.
    if (QAction* shown = CommonAction("AccBorrarDisponibles")) {
        MenuBorrar->addAction(shown);
        // Deleting the shown records makes sense only when they are some of
        // the table's, not all of them.
        connect(MenuBorrar, &QMenu::aboutToShow, this, [this, shown] {
            const int listed = query_.Active() ? query_.RecordCount() : 0;
            // With 12 records listed out of 40 the action is enabled; with 40 of 40, or none
            // listed, it is not. A closed query counts as none.
            shown->setEnabled(listed > 0 && listed < module_.GetModuleRecordCount(kModule));
        });
    }
    MenuGrid = ModuleMenu::MakeGridMenu(*this, {AccVer, AccEditar, AccCrear, AccCopiar, AccBuscar}, *AccEditar,
                                        {AccEliminar, AccInformes}, false);
}

void TFormDiario::BuildMainMenu() {
    using namespace ModuleMenu;
    // The menu receives the same action objects as the toolbars, so enabling, disabling or
    // checking one of them shows in both places.
    const TRecordEntry entry = MakeRecordEntry(
        *this, "MenuDiario", "&Diario", *AccVentanaInfo, {AccVer, AccEditar, AccCrear, AccCopiar},
        {AccEliminar, AccInformes},
        {{AccSupFiltroEvento, AccSuprimirFecha}, {AccFiltrar, AccSuprimirFiltro}, {AccBuscar, AccRepBuscar, AccLocalizar}});
    MainMenuEntry = entry.Entry;
    OpcMenuVentanaInfo = entry.PageItem;

    // The page items come over under the entry's information-window item.
    MenuVentanaInfo = CopyPageMenu(*MenuInfo, *OpcMenuVentanaInfo);
    // The items that repeat toolbar buttons go without their pictures.
    for (QMenu* menu : {MainMenuEntry, MenuGrid, MenuNuevo, MenuBorrar}) RemoveItemImages(*menu);
}

void TFormDiario::FillEventCombo() {
    // Refilling clears the choice; the filter applied stays until the next change.
    FillEventTypeCombo(*cbFiltroEvento);
    cbFiltroEvento->setCurrentIndex(-1);
    // After a refill the same position may stand for another event type, so the last index is
    // forgotten and the next choice filters even if it falls on that position.
    lastEventIndex_ = -1;
}

// RestoreSettings calls this too, possibly with no period chosen: the combo then takes its plain
// colour and the filters are applied without a period part.
void TFormDiario::PeriodClick() {
    if (cbFiltroDiario->currentIndex() >= 0) AccSuprimirFecha->setEnabled(true);
    PaintFilterCombo(*cbFiltroDiario, cbFiltroDiario->currentIndex() >= 0);
    ApplyFilters();
    FocusGrid();
}

void TFormDiario::EventClick() {
    // While the list is down the choice is not final; ClosedUp calls again once it has closed.
    if (cbFiltroEvento->DroppedDown()) return;
    const int index = cbFiltroEvento->currentIndex();
    if (index >= 0 && index != lastEventIndex_) {
        AccSupFiltroEvento->setEnabled(true);
        ApplyFilters();
        PaintFilterCombo(*cbFiltroEvento, true);
        cbFiltroEvento->setToolTip(ui::Q(EventHint(ui::S(cbFiltroEvento->currentText()))));
        FocusGrid();
    }
    lastEventIndex_ = index;
}

// Both combos are read on each call and the whole filter is replaced, so dropping one part keeps
// the other. An event goes in by the id in its item data, a period by its position. With only an
// event chosen the text is the event part alone; with neither it is empty and filtering goes off.
void TFormDiario::ApplyFilters() {
    std::optional<int> event;
    std::optional<int> period;
    if (cbFiltroEvento->currentIndex() >= 0) event = cbFiltroEvento->currentData().toInt();
    if (cbFiltroDiario->currentIndex() >= 0) period = cbFiltroDiario->currentIndex();
    // The period's first day is worked out from the clock at this moment and fixed in the filter
    // text; it moves on only with the next call.
    const std::string text = DiaryFilters::FilterText(event, period, ClockNow());
    query_.SetFilter(text);
    query_.SetFiltered(!text.empty());
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    // Filtering can leave another record current, or none, so the pages are refreshed here without
    // relying on a scroll event.
    UpdateRecordInfo();
}

void TFormDiario::SetFreeFilter(const std::string& where) {
    update();
    module_.RebuildDiaryQuery(query_, where, true);
    if (!query_.Active()) query_.Open();
    // Stored only once the query is open again: if the rebuild or the open throws, freeFilter_ and
    // the two actions still describe the previous condition.
    freeFilter_ = where;
    AccSuprimirFiltro->setEnabled(!where.empty());
    AccFiltrar->setChecked(!where.empty());
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    FocusGrid();
}

bool TFormDiario::HasRecords() { return UtilSistema::HasRecords(&query_); }

void TFormDiario::Find(bool repeat) {
    if (!HasRecords()) return;
    FocusGrid();
    // finder_ is kept between calls, which lets a repeat go on from the last search; the outcome
    // of this one decides whether a repeat is offered.
    AccRepBuscar->setEnabled(finder_.Find(query_, repeat));
    // While a search dialog is in front, RecordScrolled may only have noted the move, so the pages
    // are refreshed here for the record found.
    UpdateRecordInfo();
}

void TFormDiario::RunEditor(int mode) {
    if (window() != nullptr && window()->isMinimized()) return;
    // Adding is the one mode that needs no current record, so the first entry can be made in an
    // empty diary.
    if (mode != DiaryRecords::emAdd && !HasRecords()) return;
    try {
        editor_->OpenInMode(mode, query_, true, -1);
    } catch (...) {
        // This runs from Qt slots, which exceptions must not leave, so the error is handed to the
        // global handler. The count and the pages are still refreshed afterwards.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    // A failed editor run may leave the query closed; the count is then 0 and the dataset is not
    // asked.
    ShowRecordCount(static_cast<std::uint32_t>(query_.Active() ? query_.RecordCount() : 0));
    UpdateRecordInfo();
}

void TFormDiario::MarkPages() {
    marks_.fill(false);
    const bool records = query_.Active() && !query_.IsEmpty();
    const TMarkFieldReader read = RecordMarkReader(query_);
    // Whether the entry has a sheet takes a lookup of its own and not a field of the query, so it
    // is made only when there is a current record.
    const bool sheet = records && Comun::HasBlob(module_, Comun::kBlobSpreadsheet, query_);
    for (const TPageMark& mark : kMarks)
        marks_[mark.Page] = records && PageFilled(mark.Name, mark.Fields, read, sheet);
    const QList<QAction*> items = MenuInfo->actions();
    for (const TPageMark& mark : kMarks) {
        QFont font = items[mark.Page]->font();
        font.setBold(marks_[mark.Page]);
        items[mark.Page]->setFont(font);
    }
    // The main menu holds copies of the page items, so the bold set above has to be carried over
    // to them.
    ModuleMenu::FollowPageMenu(*MenuInfo, MenuVentanaInfo);
    MarkInfoTabs(*pcInfo, [this](int page) { return PageMarked(page); });
    if (!Comun::Options().chbCambiarVentanaInfo) return;
    std::string active;
    // On pages 0, 1 and 8 no mark matches, and active stays empty.
    for (const TPageMark& mark : kMarks)
        if (mark.Page == panel_.Page) active = mark.Name;
    const std::string shown = FilledPageToShow(active, [this](std::string_view name) {
        for (const TPageMark& mark : kMarks)
            if (name == mark.Name) return marks_[mark.Page];
        return false;
    });
    // A name that matches no mark leaves the page as it is. Showing the sheet page calls
    // UpdateRecordInfo, and so this method again with the sheet active; the nesting ends only when
    // the name returned no longer asks for the sheet.
    for (const TPageMark& mark : kMarks)
        if (shown == mark.Name) ShowInfoPage(mark.Page);
}

// Two levels have to agree: the top-level window must be the application's active one, and inside
// a client area this subwindow must also be the area's active one. A window outside an area needs
// only the first.
bool TFormDiario::IsActiveForm() const {
    const QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active != window()) return false;
    const auto* sub = qobject_cast<const QMdiSubWindow*>(parentWidget());
    return sub == nullptr || sub->mdiArea() == nullptr || sub->mdiArea()->activeSubWindow() == sub;
}

void TFormDiario::RecordScrolled() {
    // Moves made elsewhere (an editor browsing, another window, a search
    // over the query) leave the pages alone until the window is active.
    if (!IsActiveForm()) {
        pagesBehind_ = true;
        // In the client area the window learns that it is active again
        // from the area.
        const auto* sub = qobject_cast<const QMdiSubWindow*>(parentWidget());
        // This can run on many scrolls while the window waits. UniqueConnection keeps it to a
        // single connection, and it needs a member function as its target; Qt does not support it
        // with a lambda.
        if (sub != nullptr && sub->mdiArea() != nullptr)
            connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, &TFormDiario::CatchUpPages,
                    Qt::UniqueConnection);
        return;
    }
    UpdateRecordInfo();
}

void TFormDiario::changeEvent(QEvent* event) {
    tFormMdi::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) CatchUpPages();
}

void TFormDiario::CatchUpPages() {
    // Several activation signals can lead here for the same change. The first refresh clears
    // pagesBehind_, so the others do nothing.
    if (pagesBehind_ && IsActiveForm()) UpdateRecordInfo();
}

void TFormDiario::UpdateRecordInfo() {
    // Cleared before the work starts, since whatever the route here, the pages are about to match
    // the current record.
    pagesBehind_ = false;
    const bool records = query_.Active() && !query_.IsEmpty();
    ShowRecordInfo(*this, query_);
    const QString notes = ui::Q(FieldText(query_, "Notas"));
    mNotas->setPlainText(notes);
    mNotasInfo->setPlainText(notes);
    edTranscurrido->setText(ui::Q(FieldText(query_, "sTiempoTranscurrido")));
    edDocumento->setText(ui::Q(FieldText(query_, "fBlobOle")));
    edHistorial->setText(ui::Q(FieldText(query_, "NumHistoriales")));
    // Must come before the tests of panel_.Page below: with the option on, MarkPages can switch to
    // another page, and the history, sheet and record view steps have to see the new one.
    MarkPages();
    if (panel_.Page == HistoryPage) FilterRecordHistory();
    // A sheet is loaded only while the query is browsing. In edit or insert state, or on another
    // page, a load still waiting is called off.
    if (cxSSBook != nullptr && query_.State() == dsBrowse && panel_.Page == SheetPage) {
        if (sheet_.Scrolled(*cxSSBook, query_)) sheetTimer_->Start();
    } else {
        sheetTimer_->Stop();
    }
    // Which rows are filled differs from record to record, so the choice of visible rows is made
    // again each time.
    if (panel_.Page == 0) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    AccCopiar->setEnabled(records);
}

void TFormDiario::AfterScrollTimer() {
    sheetTimer_->Stop();
    // The page, the query's state or its controls can have changed since the timer was started, so
    // the conditions are tested again. A tick turned away here does not restart the timer; a later
    // UpdateRecordInfo can.
    if (!LayoutsRestored || cxSSBook == nullptr || query_.State() != dsBrowse || panel_.Page != SheetPage ||
        query_.ControlsDisabled())
        return;
    if (sheet_.Tick(*cxSSBook, query_, module_.DataSet("TblBlobs"), kModule)) sheetTimer_->Start();
}

void TFormDiario::ShowInfoPage(int page) {
    // The height is taken while the old page is still visible, because a hidden panel has none
    // worth keeping. It returns when a page is shown again after page 8.
    if (panel_.Page != NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    const TInfoPanel chosen = ChooseInfoPage(panel_, page);
    // With page 2 shown, a request for 12 gives 2 back and ends here, as 12 is not 2. A request
    // for 2 itself goes on and refreshes the page.
    if (chosen.Page == panel_.Page && page != panel_.Page) return;  // an index outside the pages
    panel_ = chosen;
    // panel_ already holds the new page, so a tab-change callback that reads panel_.Page finds it
    // equal to the tab being shown.
    pcInfo->setCurrentIndex(panel_.Page);
    PanelInfo->setVisible(panel_.Page != NonePage);
    if (panel_.Page != NonePage) PlacePanel();
    const QList<QAction*> items = MenuInfo->actions();
    // The items are checkable but in no exclusive group, so a click could leave two of them
    // checked, or none. The loop leaves just the current page checked.
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == panel_.Page);
    ModuleMenu::FollowPageMenu(*MenuInfo, MenuVentanaInfo);
    // The record view follows the query only while it is shown.
    cxVerticalGrid->SetDataSource(panel_.Page == 0 ? module_.GetModuleDataSource(kModule) : nullptr);
    if (panel_.Page == 0) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    if (panel_.Page == HistoryPage) RefreshRecordHistory();
    if (panel_.Page == SheetPage) {
        // The sheet of the current record loads at once, not only after a scroll.
        sheet_.Forget();
        // The sheet state was forgotten just before, so Scrolled can take the current record as a
        // new one and start the timer.
        UpdateRecordInfo();
    }
    FocusGrid();
}

void TFormDiario::PlacePanel() {
    auto* splitter = findChild<QSplitter*>("Splitter");
    // A splitter not found counts as height 0 and leaves by the next test, so the pointer is not
    // used below without being there.
    const int total = splitter != nullptr ? splitter->height() : 0;
    // Before the window has its size the panel's height waits for the show.
    if (total <= panel_.Height) return;
    // The grid keeps its least height.
    const int height = std::min(panel_.Height, total - MinPanelHeight - splitter->handleWidth());
    // In a splitter 600 high with a handle of 5, a wanted height of 500 is cut to 475: the call
    // passes 125 and 475, of which 5 go to the handle and 120 stay for the grid.
    splitter->setSizes({total - height, height});
}

void TFormDiario::showEvent(QShowEvent* event) {
    tFormMdi::showEvent(event);
    LblNotas->setVisible(!Comun::Options().chbVerTabsInfo);
    // The common look took the pages' pictures: the marks come back.
    MarkInfoTabs(*pcInfo, [this](int page) { return PageMarked(page); });
    // Applies the height that PlacePanel had to put off while the window was being built.
    if (panel_.Page != NonePage) PlacePanel();
}

void TFormDiario::RestoreSettings() {
    const TOptionRecord& options = Comun::Options();
    // Two conditions: the option to keep window settings, and the 255 that SaveSettings writes to
    // show that the diary's fields were filled. Failing either, the window starts without a period
    // and on page 0.
    if (options.chbParamVentanas && options.DiarySaved == 255) {
        const std::optional<int> period = PeriodFromStored(options.DiaryPeriodFilter);
        cbFiltroDiario->setCurrentIndex(period ? *period : -1);
        PeriodClick();
        const int stored = options.DiaryPage;
        // A stored page of 9 or more, outside the present pages, falls back to 0.
        const int page = stored < PageCount ? stored : 0;
        if (page == NonePage) {
            // The panel stays hidden; its height comes back with another page.
            panel_.Height = options.DiaryInfoHeight;
            ShowInfoPage(NonePage);
        } else {
            // A stored 0 is no usable height for a visible panel, so the starting height of 200
            // stays.
            if (options.DiaryInfoHeight > 0) panel_.Height = options.DiaryInfoHeight;
            ShowInfoPage(page);
        }
    } else {
        cbFiltroDiario->setCurrentIndex(-1);
        PeriodClick();
        ShowInfoPage(0);
    }
}

// Of the filters only the period is kept; the event choice and the free condition are not written,
// so a new window starts without them.
void TFormDiario::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    if (panel_.Page != NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    options.DiarySaved = 255;
    options.DiaryPeriodFilter = StoredPeriod(
        cbFiltroDiario->currentIndex() >= 0 ? std::optional<int>(cbFiltroDiario->currentIndex()) : std::nullopt);
    options.DiaryPage = static_cast<std::uint8_t>(panel_.Page);
    // The field has 16 bits, so the height passed on has to lie within 0 to 65535.
    options.DiaryInfoHeight = static_cast<std::uint16_t>(panel_.StoredHeight());
}

bool TFormDiario::event(QEvent* event) {
    // The base class goes first and its answer is returned unchanged; catching up the pages does
    // not mark the event as handled.
    const bool handled = tFormMdi::event(event);
    // Inside the client area the main window's activation reaches the
    // window this way.
    if (event->type() == QEvent::WindowActivate) CatchUpPages();
    return handled;
}

void TFormDiario::closeEvent(QCloseEvent* event) {
    // Saved before the base class acts on the close, while the panel is still visible and its
    // height can be read.
    SaveSettings();
    tFormMdi::closeEvent(event);
}

}  // namespace vesora
