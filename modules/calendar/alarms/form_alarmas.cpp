// The alarms window's widgets, actions and wiring.
#include "modules/calendar/alarms/form_alarmas.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/record_view.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/scope_exit.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/module_window_pages.h"
#include "modules/calendar/common/module_window_support.h"
#include "modules/calendar/common/record_view_rows.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/alarms/alarm_filters.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/alarms/form_mover_aviso_diario.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/field.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"

namespace vesora {
namespace {

using namespace AlarmRecords;

// The grid's columns: field and title (empty: the field's label).
const std::pair<const char*, const char*> kColumns[] = {
    {"FActivo", ""},   {"sPrioridad", ""}, {"pEvento", "Événement"}, {"sFechaAviso", ""}, {"Hora", "Heure"},     {"Dias", "Jours"},
    {"Descripcion", ""}, {"sTipo", ""},    {"sActivacion", ""}, {"sAccion", ""},       {"FechaIni", ""},
    {"NumHistoriales", ""}, {"sContacto", ""}, {"FechaModif", ""}, {"fBlobOle", ""},
};

// The information pages' menu items, in page order.
const char* const kInfoItems[AlarmsWindow::PageCount] = {
    "Información completa", "Información &detallada", "&Información y mensaje", "&Mensaje",
    "Historial",            "Documento de texto",     "Hoja de cálculo",        "Documento incrustado",
    "Imagen",               "&Ninguna",
};

// This index and the next one must agree with the order in which the constructor adds the tabs:
// four pages come first, so the history is at 4.
constexpr int kHistoryPage = 4;
constexpr int kSheetPage = 6;

bool PageShown(int page) { return page >= 0 && page < AlarmsWindow::PageCount; }

// An absent field and a null one both give an empty text, so callers need no test of their own.
// The text is the formatted one the user sees, not the raw value.
std::string FieldText(TDataSet& dataSet, const char* name) {
    TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->DisplayText();
}

QAction* MakeAction(QObject* owner, const char* name, const char* caption) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    return action;
}

// Gives null when there is no common form, so each caller tests the result before adding the
// action to a menu.
QAction* CommonAction(const char* name) {
    TFormComun* comun = FormComun();
    return comun != nullptr ? comun->Action(name) : nullptr;
}

// An item the module-window base fills with a copy of a common menu.
void AddCommonMenuItem(QMenu& menu, const char* name, const char* caption) {
    QAction* item = MakeAction(&menu, name, caption);
    item->setMenu(new QMenu(&menu));
    menu.addAction(item);
}

// A tick on a transparent square, for the record view's flags that are on.
QPixmap TickPicture() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x00, 0x80, 0x00), 2.2));
    painter.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4}}));
    return pixmap;
}

}  // namespace

// The order of the steps matters. The actions exist before the tool bar lists them and the widgets
// before anything fills them. The query handlers, the timer and the editor are ready before the
// query is rebuilt, because an opening or a scroll can call back into the window. The saved
// settings come late, since they filter the open query and show a page.
TFormAlarmas::TFormAlarmas(QWidget* owner, TFormModuloDatos& module, os::TSoundPlayer* sound,
                           TAlarmsWindowServices services)
    : tFormMdi(owner, AlarmsModule),
      services_(std::move(services)),
      module_(module),
      query_(module.Dataset("QryAvisos")),
      sound_(sound) {
    setObjectName("FormAlarmas");
    HelpContext = 3310;
    // The rebuild passes the module's current alarm filter, so a refresh keeps the clause in force
    // instead of showing every alarm.
    AnswerMessage(WM::kRefreshAlarms,
                  [this] { module_.RebuildAlarmsQuery(query_, module_.CurrentAlarmFilter, true); });
    AnswerMessage(WM::kApplyAppearance, [this] { ApplyAppearance(); });
    AnswerMessage(WM::kEventTypesChanged, [this] { FillEventCombo(); });
    AnswerMessage(WM::kRecordsReloaded, [this] {
        UpdateRecordInfo();
        AfterPostWork();
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = new QWidget(this);
    title->setObjectName("PanelTitulo");
    auto* titleLayout = new QVBoxLayout(title);
    LblTitulo = new QLabel(title);
    LblTitulo->setObjectName("LblTitulo");
    titleLayout->addWidget(LblTitulo);
    outer->addWidget(title);

    // The tool bar below and the remover lambda take the action pointers by value, so the actions
    // must be created first.
    BuildActions();
    auto* tools = new QToolBar(this);
    tools->setObjectName("ToolBar");
    for (QAction* action : {AccVer, AccEditar, AccCrear, AccCopiar, AccEliminar, AccMoverDiario, AccFiltrar,
                            AccSuprimirFiltro, AccVentanaInfo, AccInformes})
        tools->addAction(action);
    cbFiltroPrioridad = new QComboBox(this);
    cbFiltroPrioridad->setObjectName("cbFiltroPrioridad");
    cbFiltroPrioridad->addItems({"Urgente", "Normale", "Basse"});
    cbFiltroEvento = new QComboBox(this);
    cbFiltroEvento->setObjectName("cbFiltroEvento");
    cbFiltroEvento->setToolTip("Filtre d'événement");
    // Closed, the combo shows the event's picture only; its list is wider.
    cbFiltroEvento->setFixedWidth(16 + 26);
    cbFiltroEvento->view()->setMinimumWidth(250);
    cbFiltro = new QComboBox(this);
    cbFiltro->setObjectName("cbFiltro");
    // Items are added in filter order, because ApplyFilters passes the combo's index on as the
    // type.
    for (int i = 0; i < AlarmFilters::TypeFilterCount; ++i)
        cbFiltro->addItem(QString::fromUtf8(AlarmFilters::TypeFilterItem(i)));
    cbFiltro->setMaxVisibleItems(AlarmFilters::TypeFilterCount);
    for (QComboBox* combo : {cbFiltroPrioridad, cbFiltroEvento, cbFiltro}) {
        // Qt selects the first item when an empty combo is filled. Without this reset ApplyFilters
        // would take item 0 of a combo as a filter the user had chosen.
        combo->setCurrentIndex(-1);
        tools->addWidget(combo);
    }
    UtilSistema::AttachComboEnterKey(cbFiltroPrioridad);
    UtilSistema::AttachComboEnterKey(cbFiltro);
    // Each remove action drops its combo's filter and keeps the others.
    auto remover = [this](QAction* action, QComboBox* combo, bool event) {
        // Setting the index from code does not emit activated, the signal the combos are connected
        // to, so the filters are applied explicitly here.
        connect(action, &QAction::triggered, this, [this, action, combo, event] {
            action->setEnabled(false);
            combo->setCurrentIndex(-1);
            if (event) {
                // The activated handler ignores a choice equal to the last one. If event 3 were
                // removed without this reset, choosing 3 again would compare 3 with 3 and filter
                // nothing.
                lastEventIndex_ = -1;
                combo->setToolTip("Filtre d'événement");
            }
            ApplyFilters();
            FocusGrid();
        });
    };
    remover(AccSupPrioridad, cbFiltroPrioridad, false);
    remover(AccSupFiltroEvento, cbFiltroEvento, true);
    remover(AccSuprimirFiltroTipo, cbFiltro, false);
    tools->addAction(AccSupPrioridad);
    tools->addAction(AccSupFiltroEvento);
    tools->addAction(AccSuprimirFiltroTipo);
    outer->addWidget(tools);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter");
    // The user cannot drag either part down to nothing; the panel goes away only through the
    // "none" page, which hides it.
    splitter->setChildrenCollapsible(false);
    DbGrid = new TDBGrid(splitter);
    DbGrid->setObjectName("DbGrid");
    DbGrid->setMinimumHeight(AlarmsWindow::MinPanelHeight);
    std::vector<TDBGrid::TColumn> columns;
    for (const auto& [field, caption] : kColumns) {
        // A column whose field the query does not have is left out. Positions in the grid can
        // therefore differ from those in kColumns, and the readers below recognise a column by its
        // field name.
        const TField* shown = query_.FindField(field);
        if (shown == nullptr) continue;
        columns.push_back({field, *caption ? caption : shown->DisplayLabel()});
    }
    DbGrid->SetColumns(std::move(columns));
    DbGrid->SetDataSource(module_.DataSource("DsAvisos"));
    GiveGridRecordKeys(*DbGrid, AccEditar, AccCrear, AccCopiar, AccEliminar);
    // The cells read with their record active: text, alignment and colour.
    DbGrid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        // Alignment depends on the column alone, so it is answered before the test for a null
        // field.
        if (role == Qt::TextAlignmentRole) return int(DbGrid->Column(column).Alignment);
        if (field == nullptr) return {};
        // The event column shows the type's picture only.
        if (field->FieldName() == "pEvento") {
            // Other roles get an empty value, so the field's own content does not appear as text
            // beside or instead of the picture.
            if (role != Qt::DecorationRole) return {};
            const QIcon icon = EventTypeIcon(field);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (role == Qt::DisplayRole) return ui::Q(field->DisplayText());
        // Past this line only the colour, font and background roles remain; the lookups of other
        // fields below are spared for the rest.
        if (role != Qt::ForegroundRole && role != Qt::FontRole && role != Qt::BackgroundRole) return {};
        using CalendarFields::IntegerOf;
        // The look of one cell depends on other fields of the same alarm, read from query_ itself.
        // This works only because the record being drawn is the active one during the call. A null
        // flag counts as inactive.
        TField* active = query_.FindField("FActivo");
        const bool isActive = active != nullptr && !active->IsNull() && active->AsBoolean();
        const TOptionRecord& options = Comun::Options();
        const AlarmsWindow::TCellLook look = AlarmsWindow::CellLook(field->FieldName(), options.chbGridsBold, isActive);
        if (role == Qt::FontRole) {
            // An empty value leaves the grid's own font in place; only bold cells get a changed
            // copy of it.
            if (!look.Bold) return {};
            QFont bold = DbGrid->font();
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::BackgroundRole)
            return look.SpecialBackground ? QVariant(ui::ColorValueToQColor(options.edColorEspecialGrids)) : QVariant();
        // Null days are passed as 0, which CellColour draws navy like an activation still to come.
        TField* days = query_.FindField("Dias");
        const auto colour = AlarmsWindow::CellColour(field->FieldName(), isActive, IntegerOf(query_, "Prioridad"),
                                                     days != nullptr && !days->IsNull() ? days->AsInteger() : 0);
        // The value holds blue in the high byte and red in the low one: 0x00800000 becomes (0, 0,
        // 128) and 0x000000FF becomes (255, 0, 0).
        if (colour) return QColor(int(*colour & 0xFF), int((*colour >> 8) & 0xFF), int((*colour >> 16) & 0xFF));
        // Reached only when the rules give no colour. The description is marked as highlighted too
        // but has its own colour, so in practice this serves the date and the time.
        if (look.Highlighted) return ui::ColorValueToQColor(options.edColorTextoResaltado);
        return {};
    });
    // The activation date's title stands out. The grid, not the window, is
    // asked: the header still reads titles while the window goes.
    DbGrid->DataModel()->HeaderReader = [grid = DbGrid, titles = DbGrid->DataModel()->HeaderReader](
                                            int section, int role) -> QVariant {
        // The section is checked against the current columns before it is used as an index, since
        // the header may ask about a section outside them.
        if (role == Qt::FontRole && section >= 0 && std::size_t(section) < grid->Columns().size() &&
            grid->Column(section).FieldName == AlarmsWindow::kBoldTitleField) {
            QFont bold = grid->horizontalHeader()->font();
            bold.setBold(true);
            return bold;
        }
        // titles is a copy of the reader that was in place before this one, taken when the lambda
        // was created. Every other question goes on to it, so the title texts are kept.
        return titles ? titles(section, role) : QVariant();
    };
    PanelInfo = new QWidget(splitter);
    PanelInfo->setObjectName("PanelInfo");
    auto* info = new QVBoxLayout(PanelInfo);
    pcInfo = new QTabWidget(PanelInfo);
    pcInfo->setObjectName("pcInfo");
    pcInfo->setDocumentMode(true);
    info->addWidget(pcInfo);
    // These widgets are created without a parent; the layouts of the pages they are added to adopt
    // them, and they are then deleted with the window.
    LblDetalle = new QLabel;
    LblDetalle->setObjectName("LblDetalle");
    PanelSonido = new QLabel;
    PanelSonido->setObjectName("PanelSonido");
    mNotasInfo = new QPlainTextEdit;
    mNotasInfo->setObjectName("mNotasInfo");
    mNotasInfo->setReadOnly(true);
    mNotas = new QPlainTextEdit;
    mNotas->setObjectName("mNotas");
    mNotas->setReadOnly(true);
    chbNoAvisarCaducado = new QCheckBox(QString::fromUtf8("&No presentar este aviso después de su fecha de activación"));
    chbNoAvisarCaducado->setObjectName("chbNoAvisarCaducado");
    chbOcultarRecurrencia = new QCheckBox(QString::fromUtf8("No pre&sentar las ocurrencias futuras en los planificadores"));
    chbOcultarRecurrencia->setObjectName("chbOcultarRecurrencia");
    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->addWidget(LblDetalle);
    detailLayout->addWidget(PanelSonido);
    for (QCheckBox* flag : {chbNoAvisarCaducado, chbOcultarRecurrencia}) {
        // The flags show the alarm's; a click changes nothing.
        flag->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignoring the mouse is not enough: a box with the focus could still be ticked with the
        // space bar.
        flag->setFocusPolicy(Qt::NoFocus);
        detailLayout->addWidget(flag);
    }
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->addWidget(mNotasInfo);
    auto* message = new QWidget;
    auto* messageLayout = new QVBoxLayout(message);
    LblMensaje = new QLabel(QStringLiteral("Mensaje"), message);
    LblMensaje->setObjectName("LblMensaje");
    messageLayout->addWidget(LblMensaje);
    messageLayout->addWidget(mNotas, 1);
    // Creates cxVerticalGrid, which is page 0 in the list below, so it has to run before the pages
    // are added.
    BuildRecordView();
    const auto addPage = [this](QWidget* page) {
        // A page takes its name and title from the number of tabs already there. The order of the
        // calls therefore has to match PageName and kInfoItems.
        const int index = pcInfo->count();
        AddInfoTab(*pcInfo, page, AlarmsWindow::PageName(index), kInfoItems[index]);
    };
    // Pages 0 to 3: record view, detail, summary and message. The cast gives the list elements one
    // common type.
    for (QWidget* page : {static_cast<QWidget*>(cxVerticalGrid), detail, summary, message}) addPage(page);
    // These pages have to fill indexes 4 to 8, so that the empty widget added next lands on 9,
    // NonePage.
    BuildAttachmentPages();
    addPage(new QWidget);  // none
    // A tab the user picks goes through ShowInfoPage like a menu choice, so panel_, the menu ticks
    // and the record view's data source stay in step with it.
    FollowChosenInfoTab(*pcInfo, *this, [this] { return panel_.Page; }, [this](int page) { ShowInfoPage(page); });
    // The grid goes in first and the panel second; PlacePanel hands out its two sizes in this
    // order.
    splitter->addWidget(DbGrid);
    splitter->addWidget(PanelInfo);
    outer->addWidget(splitter, 1);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName("PanelNumReg");
    outer->addWidget(PanelNumReg);

    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName("MenuInfo");
    for (int page = 0; page < AlarmsWindow::PageCount; ++page) {
        QAction* item = MenuInfo->addAction(QString::fromUtf8(kInfoItems[page]));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        item->setEnabled(PageShown(page));
        connect(item, &QAction::triggered, this, [this, page] { ShowInfoPage(page); });
    }
    BuildMenus();

    // The action is triggered instead of calling RunEditor, so a double click does nothing while
    // editing is disabled.
    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { AccEditar->trigger(); });
    // activated comes only from the user's choices. Changes of index made in code, as in
    // RestoreSettings, do not filter by themselves and are followed by their own ApplyFilters.
    connect(cbFiltroPrioridad, &QComboBox::activated, this, [this] {
        AccSupPrioridad->setEnabled(true);
        ApplyFilters();
    });
    connect(cbFiltro, &QComboBox::activated, this, [this] {
        AccSuprimirFiltroTipo->setEnabled(cbFiltro->currentIndex() >= 0);
        ApplyFilters();
    });
    connect(cbFiltroEvento, &QComboBox::activated, this, [this] {
        const int index = cbFiltroEvento->currentIndex();
        // Choosing the same event again leaves the filter and the focus alone. FillEventCombo and
        // the remove action keep lastEventIndex_ in step with the combo.
        if (index == lastEventIndex_) return;
        lastEventIndex_ = index;
        AccSupFiltroEvento->setEnabled(index >= 0);
        cbFiltroEvento->setToolTip(index >= 0 ? "Filtre d'événement : " + cbFiltroEvento->currentText()
                                              : QString("Filtre d'événement"));
        ApplyFilters();
    });

    // Installed before the first opening below, so that opening already shows the record count.
    // Scrolls go through RecordScrolled, which may put the pages off, while posts and deletions
    // refresh at once through AfterPostWork.
    handlers_ = std::make_unique<TQueryHandlers>(
        query_, TQueryHandlers::THandlers{.AfterOpen =
                                              [this] {
                                                  ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
                                                  RecordScrolled();
                                              },
                                          .AfterPost = [this] { AfterPostWork(); },
                                          .AfterDelete = [this] { AfterPostWork(); },
                                          .AfterScroll = [this] { RecordScrolled(); }});

    // UpdateRecordInfo starts the timer and AfterScrollTimer stops it at every tick, so it runs on
    // only while the sheet asks for another tick.
    sheetTimer_ = ui::CurrentClock().CreateTimer();
    sheetTimer_->SetInterval(250);
    sheetTimer_->OnTimer = [this] { AfterScrollTimer(); };

    editor_ = std::make_unique<TFormEditarAlarma>(module_, sound_, this);
    DataModule = &module_;
    // book_ owns the spreadsheet and cxSSBook is the plain pointer the rest of the window tests.
    // It is null when no service makes a book, and the spreadsheet steps are then skipped.
    cxSSBook = book_.get();
    module_.RebuildAlarmsQuery(query_, "", true);
    // The window needs an open query from here on, so it is opened here if the rebuild left it
    // closed.
    if (!query_.Active()) query_.Open();
    FillEventCombo();
    LblTitulo->setText(ui::Q(AlarmsWindow::TitleText(Comun::Options().chbSemanasEnFechas, ClockNow())));
    // The default height has to be set before RestoreSettings, which replaces it only when a
    // height above 0 was saved.
    panel_.Height = 200;
    RestoreSettings();
    // Its sheet page prints on Letter paper.
    AddPrinter(report::TQRPaperSize::Letter);
    SetupModuleWindow();
}

// Takes the window apart before its members go. The timer is dropped first so that no tick arrives
// in between, then the data-aware controls let go of their data, and the editor goes before the
// query it works on is closed.
TFormAlarmas::~TFormAlarmas() {
    sheetTimer_.reset();
    FormIconoOle->DataSet = nullptr;
    cxVerticalGrid->SetDataSource(nullptr);
    // Once detached, the book's widget is no longer among the window's children, so Qt does not
    // delete it along with the pages.
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    editor_.reset();
    // An exception leaving a destructor ends the program, so a failure to close is swallowed and
    // the teardown goes on.
    try {
        query_.Close();
    } catch (...) {
    }
    // The handlers capture this and are attached to a query that belongs to the module, so they
    // must not stay behind when the window goes.
    handlers_.reset();
}

void TFormAlarmas::BuildAttachmentPages() {
    // Without the service book_ stays null and the pages are built with a null book.
    if (services_.MakeSpreadsheetBook) book_ = services_.MakeSpreadsheetBook();
    // Fills the window's whole TRecordInfoPages part in one assignment. The page widgets can be
    // used only afterwards, which is why the history grid is styled on the next line.
    static_cast<TRecordInfoPages&>(*this) = AddRecordInfoPages(*pcInfo, *this, book_.get(), services_.OleServices);
    StyleHistoryGrid(*DbGridHistorial);
}

// Carries on the loading of the spreadsheet once the selection has rested. The state is tested
// again because 250 ms may have passed: the user may have left the page or begun an edit. If a
// test fails the timer stays stopped until UpdateRecordInfo starts it again.
void TFormAlarmas::AfterScrollTimer() {
    sheetTimer_->Stop();
    if (!LayoutsRestored || cxSSBook == nullptr || query_.State() != dsBrowse ||
        pcInfo->currentIndex() != kSheetPage || query_.ControlsDisabled())
        return;
    // A true result means the sheet wants another tick, so the timer is started again; otherwise
    // it stays stopped.
    if (sheet_.Tick(*cxSSBook, query_, module_.DataSet("TblBlobs"), AlarmsModule)) sheetTimer_->Start();
}

void TFormAlarmas::BuildActions() {
    AccVentanaInfo = MakeAction(this, "AccVentanaInfo", "Ventana de In&formación");
    AccVer = MakeAction(this, "AccVer", "&Ver avisos");
    AccEditar = MakeAction(this, "AccEditar", "&Editar aviso");
    AccCrear = MakeAction(this, "AccCrear", "&Añadir aviso");
    AccCopiar = MakeAction(this, "AccCopiar", "Copiar el aviso actual");
    AccEliminar = MakeAction(this, "AccEliminar", "E&liminar aviso");
    AccMoverDiario = MakeAction(this, "AccMoverDiario", "&Mover al Diario");
    AccFiltrar = MakeAction(this, "AccFiltrar", "&Filtrar");
    // Being checkable, the action flips at each click. Its handler and SetFreeFilter therefore set
    // the state again from the clause in force.
    AccFiltrar->setCheckable(true);
    AccSuprimirFiltro = MakeAction(this, "AccSuprimirFiltro", "&Suprimir Filtro");
    AccBuscar = MakeAction(this, "AccBuscar", "&Buscar registro");
    AccRepBuscar = MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda");
    // There is nothing to repeat yet; Find enables the action according to its result.
    AccRepBuscar->setEnabled(false);
    AccLocalizar = MakeAction(this, "AccLocalizar", "&Localizar registro");
    AccSupPrioridad = MakeAction(this, "AccSupPrioridad", "Suprimir filtro de pri&oridad");
    AccSupFiltroEvento = MakeAction(this, "AccSupFiltroEvento", "Suprimir el filtro de evento");
    AccSuprimirFiltroTipo = MakeAction(this, "AccSuprimirFiltroTipo", "Suprimir filtro de &tipo");
    // No filter is set at the start. Each of these is enabled when its own filter is chosen.
    for (QAction* action : {AccSuprimirFiltro, AccSupPrioridad, AccSupFiltroEvento, AccSuprimirFiltroTipo})
        action->setEnabled(false);
    AccInformes = MakeAction(this, "AccInformes", "&Informes");
    AccInformes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // The reports come from a service the creator of the window may leave empty; the action is
    // then disabled from the start.
    AccInformes->setEnabled(static_cast<bool>(services_.ShowReports));

    // Steps through the pages in a circle: after the picture (8) comes none (9), which hides the
    // panel, and then the complete page (0) brings it back.
    connect(AccVentanaInfo, &QAction::triggered, this, [this] { ShowInfoPage(AlarmsWindow::NextPage(panel_.Page)); });
    connect(AccVer, &QAction::triggered, this, [this] { RunEditor(emView); });
    connect(AccEditar, &QAction::triggered, this, [this] { RunEditor(emEdit); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(emAdd); });
    connect(AccEliminar, &QAction::triggered, this, [this] { RunEditor(emDelete); });
    connect(AccCopiar, &QAction::triggered, this, [this] {
        // RunEditor lets an addition through on an empty list, so the test that there is a record
        // to copy has to be made here.
        if (HasRecords()) WithCopyOnAppend(query_, [this] { RunEditor(emAdd); });
    });
    connect(AccMoverDiario, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        TFormMoverAvisoDiario dialog(module_, query_, module_.Dataset("QryDiario"), this);
        dialog.Execute();
        // Runs whether or not the move was made, so the panel and the state of the actions fit the
        // record that is current after the dialog.
        UpdateRecordInfo();
    });
    connect(AccFiltrar, &QAction::triggered, this, [this] {
        // The button stays down while a clause filters.
        TAtExit down([this] { AccFiltrar->setChecked(!freeFilter_.empty()); });
        // With a clause in force the dialog opens even on an empty list. Otherwise a clause that
        // matches nothing could not be corrected here, only removed.
        if (freeFilter_.empty() && !HasRecords()) return;
        TFormPedirFiltro dialog(this);
        // The dialog works on a copy, so cancelling it leaves freeFilter_ and the query as they
        // were.
        std::string condition = freeFilter_;
        if (dialog.Execute(&query_, condition)) SetFreeFilter(condition);
        FocusGrid();
    });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetFreeFilter(""); });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (isMinimized() || !services_.ShowReports || !HasRecords()) return;
        // The reports receive the text of the chosen type filter, or an empty text when none is
        // chosen.
        services_.ShowReports(cbFiltro->currentIndex() >= 0 ? cbFiltro->currentText().toStdString() : std::string());
        FocusGrid();
    });
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        FocusGrid();
        LocateByDescription(module_, query_, AlarmsModule, "BdAvisos", freeFilter_);
    });
}

void TFormAlarmas::BuildMenus() {
    // The module's entry of the main menu.
    MainMenuEntry = new QMenu("&Avisos", this);
    MainMenuEntry->setObjectName("Avisos1");
    OpcVentanaInfo = MainMenuEntry->addMenu("Ventana de In&formación");
    OpcVentanaInfo->setObjectName("OpcVentanaInfo");
    MainMenuEntry->addSeparator();
    MainMenuEntry->addActions({AccVer, AccEditar, AccCrear, AccCopiar});
    MainMenuEntry->addSeparator();
    AddCommonMenuItem(*MainMenuEntry, "OpcHistorial", "Historial");
    AddCommonMenuItem(*MainMenuEntry, "OpcContacto", "Contacto asociado");
    AddCommonMenuItem(*MainMenuEntry, "OpcFav", "Favoritos");
    AddCommonMenuItem(*MainMenuEntry, "OpcDocOle", "Documento incrustado");
    AddCommonMenuItem(*MainMenuEntry, "OpcEmail", "Enviar por Email");
    MainMenuEntry->addSeparator();
    MainMenuEntry->addAction(AccEliminar);
    // Looked up once and used in both menus and in the lambda at the end; it may be null, which
    // each use tests.
    QAction* deleteShown = CommonAction("AccBorrarDisponibles");
    if (deleteShown != nullptr) MainMenuEntry->addAction(deleteShown);
    MainMenuEntry->addSeparator();
    MainMenuEntry->addActions({AccMoverDiario, AccInformes});
    MainMenuEntry->addSeparator();
    AddCommonMenuItem(*MainMenuEntry, "OpcImpExp", "E&xportar/Importar datos");
    MainMenuEntry->addSeparator();
    QMenu* filters = MainMenuEntry->addMenu("Fil&tros");
    filters->setObjectName("OpcFiltros");
    filters->addActions({AccSupPrioridad, AccSupFiltroEvento, AccSuprimirFiltroTipo});
    filters->addSeparator();
    filters->addActions({AccFiltrar, AccSuprimirFiltro});
    filters->addSeparator();
    filters->addActions({AccBuscar, AccRepBuscar, AccLocalizar});
    if (QAction* close = CommonAction("AccCerrarFuncion")) {
        MainMenuEntry->addSeparator();
        MainMenuEntry->addAction(close);
    }

    // The grid's pop-up menu.
    MenuGrid = new QMenu(this);
    MenuGrid->setObjectName("MenuGrid");
    MenuGrid->addActions({AccVer, AccEditar, AccCrear, AccCopiar});
    // The default entry is the action a double click on the grid triggers.
    MenuGrid->setDefaultAction(AccEditar);
    MenuGrid->addSeparator();
    AddCommonMenuItem(*MenuGrid, "OpcHistorialGrid", "Historial");
    AddCommonMenuItem(*MenuGrid, "OpcContactoGrid", "Contacto asociado");
    AddCommonMenuItem(*MenuGrid, "OpcFavGrid", "Favoritos");
    AddCommonMenuItem(*MenuGrid, "OpcDocOleGrid", "Documento incrustado");
    AddCommonMenuItem(*MenuGrid, "OpcEmailGrid", "Enviar por Email");
    MenuGrid->addSeparator();
    MenuGrid->addAction(AccEliminar);
    if (deleteShown != nullptr) MenuGrid->addAction(deleteShown);
    MenuGrid->addSeparator();
    MenuGrid->addActions({AccMoverDiario, AccInformes});

    // Copying needs a record; deleting the shown records makes sense only
    // when they are some of the table's, not all of them.
    for (QMenu* menu : {MainMenuEntry, MenuGrid})
        connect(menu, &QMenu::aboutToShow, this, [this, deleteShown] {
            // Worked out each time a menu opens, because filters and edits change the count. With
            // 20 alarms in the table, 5 listed enable the deletion, while 20 or 0 listed disable
            // it.
            const int listed = query_.Active() ? query_.RecordCount() : 0;
            AccCopiar->setEnabled(listed > 0);
            if (deleteShown != nullptr)
                deleteShown->setEnabled(listed > 0 && listed < module_.GetModuleRecordCount(AlarmsModule));
        });
}

// Builds the rows of page 0. The grid gets no data source here: ShowInfoPage connects it when the
// page is shown and disconnects it when another page is chosen.
void TFormAlarmas::BuildRecordView() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    // The order counts: the blank picture takes index 0 and the tick index 1, matching false and
    // true.
    flagImages_.Add(blank);
    flagImages_.Add(TickPicture());
    // rows is a local helper that the lambdas below hold by reference, so they may be used only
    // inside this method. The styling callback outlives it and therefore captures only this.
    TRecordViewRows rows(query_, 200);
    cxVerticalGrid = rows.View();
    const auto category = [&rows](const char* name, const std::string& caption) { return rows.Category(name, caption); };
    const auto editor = [&rows](grid::TRecordViewRow* parent, const char* field) { return rows.Editor(parent, field); };
    // For flags that need no words: the two empty texts leave just the picture. The active flag
    // and the attached document pass their own texts instead.
    auto flag = [&](grid::TRecordViewRow* parent, const char* field) {
        UtilDevExpress::SetupBooleanImageRow(*editor(parent, field), &flagImages_, false, "", "");
    };
    const std::vector<std::string>& names = Comun::ModuleNamesSingular();
    // The module number is checked against the size of the list before it is used as an index;
    // with a shorter list the category is called "Alarme".
    grid::TRecordViewRow* alarm =
        category("catAviso", names.size() > std::size_t(AlarmsModule) ? names[AlarmsModule] : "Alarme");
    editor(alarm, "Descripcion");
    UtilDevExpress::SetupBooleanImageRow(*editor(alarm, "FActivo"), &flagImages_, true, "Inactif", "Actif");
    editor(alarm, "sPrioridad");
    rows.EventRow(alarm, module_);
    editor(alarm, "sFechaAviso");
    editor(alarm, "Hora");
    UtilDevExpress::SetupAlignedTextRow(*editor(alarm, "Dias"), taLeftJustify);
    rows.ContactRow(alarm);
    flag(alarm, "fPDA");
    grid::TRecordViewRow* planning = category("catPlanificacion", "Planification");
    for (const char* field : {"sTipo", "sPeriodo", "sActivacion", "sFinRecurrencia"}) editor(planning, field);
    flag(planning, "fOcultarRecurrencia");
    editor(planning, "FechaIni");
    editor(planning, "HoraIni");
    grid::TRecordViewRow* action = category("catAccion", "Action");
    for (const char* field : {"sAccion", "Programa", "Directorio", "Parametros", "TfnoNombre", "TfnoNumero", "eMail"})
        editor(action, field);
    flag(action, "FAvisarEjecProg");
    flag(action, "FNoAvisarCaducado");
    grid::TRecordViewRow* sound = category("catSonido", "Son");
    flag(sound, "FSonido");
    auto soundKinds = std::make_shared<grid::TImageComboProperties>();
    // The stored number is shown as words: 0 for the Windows sound, as in SoundText, and 1 for a
    // file. The -1 gives the items no picture.
    soundKinds->Items = {{-1, "Son de windows", Variant(0)}, {-1, "Son de fichier", Variant(1)}};
    editor(sound, "TipoSonido")->Editor.Properties = soundKinds;
    editor(sound, "FicheroWav");
    grid::TRecordViewRow* various = category("catVarios", "Divers");
    editor(various, "Notas");
    UtilDevExpress::SetupAlignedTextRow(*editor(various, "NumHistoriales"), taLeftJustify);
    UtilDevExpress::SetupBooleanImageRow(*editor(various, "fBlobOle"), &flagImages_, true, "", "Document attaché");
    editor(various, "FechaModif");
    grid::TRecordViewRow* picture = category("catImagen", "Image");
    UtilDevExpress::SetupImageRow(*editor(picture, "Imagen"));
    // Styling errors leave the row as it is.
    cxVerticalGrid->OnGetContentStyle = [this](const grid::TRecordViewRow& row) -> grid::TGridStylePtr {
        try {
            // Without a current record there are no values to judge, and a null style leaves the
            // row with its ordinary look.
            if (!query_.Active() || query_.IsEmpty()) return nullptr;
            using CalendarFields::IntegerOf;
            // The style of a row depends on the alarm's flag, priority and days, read again at
            // each call, so it follows the current record without being stored.
            const auto style = AlarmsWindow::RecordViewStyle(row.Editor.FieldName, CalendarFields::FlagOf(query_, "FActivo"),
                                                             IntegerOf(query_, "Prioridad"), IntegerOf(query_, "Dias"));
            if (!style) return nullptr;
            auto shown = std::make_shared<grid::TGridStyle>();
            shown->TextColor = ui::ColorValueToQColor(style->Colour);
            shown->Bold = style->Bold;
            return shown;
        } catch (...) {
            return nullptr;
        }
    };
    cxVerticalGrid->Changed();
}

// The index the refill returns is remembered, so the next choice is compared with what the combo
// really shows.
void TFormAlarmas::FillEventCombo() { lastEventIndex_ = RefillEventTypeCombo(*cbFiltroEvento); }

// Turns the three combos into one filter on the query's rows. An index of -1 leaves its part of
// the choice unset. The clause of the free filter is part of the query itself and is not touched,
// so both restrict the list together.
void TFormAlarmas::ApplyFilters() {
    AlarmFilters::TAlarmFilterChoice choice;
    // The position is the priority itself, 0 for "Urgente", so the order of the combo's items must
    // not change.
    if (cbFiltroPrioridad->currentIndex() >= 0) choice.Priority = cbFiltroPrioridad->currentIndex();
    // The event's number is kept in the item's data; its position in the list says nothing about
    // it.
    if (cbFiltroEvento->currentIndex() >= 0) choice.EventId = cbFiltroEvento->currentData().toInt();
    if (cbFiltro->currentIndex() >= 0) choice.Type = cbFiltro->currentIndex();
    const std::string text = AlarmFilters::FilterText(choice, ClockNow());
    for (QComboBox* combo : {cbFiltroPrioridad, cbFiltroEvento, cbFiltro}) PaintFilterCombo(*combo, combo->currentIndex() >= 0);
    query_.SetFilter(text);
    // An empty text switches the filtering off, which brings back all the rows of the query.
    query_.SetFiltered(!text.empty());
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    FocusGrid();
}

// Rebuilds the query with the clause, or without one when where is empty. freeFilter_ changes only
// after the rebuild, so if that throws, the old clause stays recorded and the filter button is set
// back according to it.
void TFormAlarmas::SetFreeFilter(const std::string& where) {
    module_.RebuildAlarmsQuery(query_, where, true);
    freeFilter_ = where;
    AccSuprimirFiltro->setEnabled(!where.empty());
    AccFiltrar->setChecked(!where.empty());
    UpdateRecordInfo();
    FocusGrid();
}

bool TFormAlarmas::HasRecords() { return UtilSistema::HasRecords(&query_); }

void TFormAlarmas::Find(bool repeat) {
    if (!HasRecords()) return;
    FocusGrid();
    // The repeat action follows the result of the search: a false result disables it until a
    // search succeeds.
    AccRepBuscar->setEnabled(finder_.Find(query_, repeat));
    UpdateRecordInfo();
}

// Common path for viewing, editing, adding and deleting. Only adding is allowed on an empty list,
// and a minimized window ignores the request. An error goes to the global handler, after which the
// panel is refreshed all the same.
void TFormAlarmas::RunEditor(int mode) {
    if (isMinimized()) return;
    if (mode != emAdd && !HasRecords()) return;
    try {
        editor_->OpenInMode(static_cast<TEditorMode>(mode), query_, -1, true, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    UpdateRecordInfo();
}

// Follows a post, a deletion or a reload. The flag tells the rest of the module that an alarm
// update is running and covers the reload of QryAlarmas at the end; TAtExit clears it even if one
// of the steps throws.
void TFormAlarmas::AfterPostWork() {
    module_.AlarmUpdateInProgress = true;
    TAtExit clear([&] { module_.AlarmUpdateInProgress = false; });
    ShowRecordCount(static_cast<std::uint32_t>(query_.RecordCount()));
    UpdateRecordInfo();
    module_.ReloadAlarmQuery(module_.Dataset("QryAlarmas"), true);
}

void TFormAlarmas::RecordScrolled() {
    // Moves made while another form is active (an editor browsing, another
    // window over the same query) leave the pages until this one is active.
    if (!IsActiveForm(*this)) {
        // The flag remembers that the pages are out of date. Many moves in a row leave it set once
        // and cost a single refresh when the window becomes active.
        pagesBehind_ = true;
        CatchUpOnAreaActivation(*this, [this] { CatchUpPages(); });
        return;
    }
    UpdateRecordInfo();
}

void TFormAlarmas::CatchUpPages() {
    // Both the area activation and changeEvent may lead here. UpdateRecordInfo clears the flag, so
    // the second call does nothing.
    if (pagesBehind_ && IsActiveForm(*this)) UpdateRecordInfo();
}

void TFormAlarmas::changeEvent(QEvent* event) {
    tFormMdi::changeEvent(event);
    // The event comes when the window loses activation as well as when it gains it; CatchUpPages
    // checks which by asking whether this form is active.
    if (event->type() == QEvent::ActivationChange) CatchUpPages();
}

// Brings the whole panel and the record actions in line with the current alarm. It can be called
// at any time, also with a closed or empty query, when the texts are emptied and the flags
// cleared.
void TFormAlarmas::UpdateRecordInfo() {
    pagesBehind_ = false;
    // Guards the field reads below: with no records they are not made, and empty values are shown
    // instead.
    const bool records = query_.Active() && !query_.IsEmpty();
    using CalendarFields::FlagOf;
    using CalendarFields::IntegerOf;
    PanelSonido->setText(ui::Q(AlarmsWindow::SoundText(records, records && FlagOf(query_, "FSonido"),
                                                       records ? IntegerOf(query_, "TipoSonido") : 0,
                                                       records ? FieldText(query_, "FicheroWav") : "")));
    std::string detail;
    if (records) {
        // One line per field in this order, written as "label : text". Fields that are null or not
        // in the query are left out, so the text has no empty entries.
        for (const char* name : {"sTipo", "sActivacion", "FechaIni", "sFinRecurrencia", "sPeriodo", "sAccion",
                                 "sAccionAux", "NumHistoriales"}) {
            TField* field = query_.FindField(name);
            if (field == nullptr || field->IsNull()) continue;
            detail += field->DisplayLabel() + " : " + field->DisplayText() + "\n";
        }
    }
    LblDetalle->setText(ui::Q(detail));
    chbNoAvisarCaducado->setChecked(records && FlagOf(query_, "FNoAvisarCaducado"));
    chbOcultarRecurrencia->setChecked(records && FlagOf(query_, "fOcultarRecurrencia"));
    // The two flags are enabled only for alarms of type 1; for the others they appear greyed,
    // whatever their value.
    const bool periodic = records && IntegerOf(query_, "Tipo") == 1;
    chbNoAvisarCaducado->setEnabled(periodic);
    chbOcultarRecurrencia->setEnabled(periodic);
    TField* notesField = query_.FindField("Notas");
    const QString notes =
        records && notesField != nullptr && !notesField->IsNull() ? ui::Q(notesField->AsString()) : QString();
    // The detail already ends with a line break, so the added one leaves a blank line between it
    // and the message.
    mNotasInfo->setPlainText(ui::Q(detail) + "\n" + notes);
    mNotas->setPlainText(notes);
    ShowRecordInfo(*this, query_);
    // This may switch to another page, so the tests of the current page below have to come after
    // it.
    MarkPages(records);
    if (pcInfo->currentIndex() == kHistoryPage) FilterRecordHistory();
    // The spreadsheet waits until the selection has rested.
    if (cxSSBook != nullptr && query_.State() == dsBrowse && pcInfo->currentIndex() == kSheetPage) {
        // The load is left to the timer, so running quickly through the list does not load a sheet
        // for each alarm passed.
        if (sheet_.Scrolled(*cxSSBook, query_)) sheetTimer_->Start();
    } else {
        // Leaving the page or starting an edit cancels a load that is still waiting.
        sheetTimer_->Stop();
    }
    if (pcInfo->currentIndex() == 0) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    AccMoverDiario->setEnabled(AlarmsWindow::CanMoveToDiary(records, records && FlagOf(query_, "FActivo")));
    AccCopiar->setEnabled(records);
}

void TFormAlarmas::MarkPages(bool records) {
    // Cleared first, so without records no page keeps the mark of the previous alarm.
    marks_ = {};
    if (records)
        marks_ = AlarmsWindow::FilledPages(RecordMarkReader(query_),
                                           Comun::HasBlob(module_, Comun::kBlobSpreadsheet, query_));
    ShowPageItems();
    ShowTabMarks();
    // The automatic change of page needs both a current alarm and the user's option; the marks
    // above are shown in either case.
    if (!records || !Comun::Options().chbCambiarVentanaInfo) return;
    const int filled = AlarmsWindow::FilledPageToSwitchTo(panel_.Page, marks_);
    // Landing on the spreadsheet page makes ShowInfoPage call UpdateRecordInfo again. That second
    // pass finds the page filled and stays, which ends the recursion.
    if (filled >= 0) ShowInfoPage(filled);
}

// An item's position in the menu is its page number: the tick shows the current page and bold the
// filled ones. OpcVentanaInfo has no items until showEvent copies them, so the loop is also
// bounded by the number of items.
void TFormAlarmas::ShowPageItems() {
    for (QMenu* menu : {MenuInfo, OpcVentanaInfo}) {
        const QList<QAction*> items = menu->actions();
        for (int page = 0; page < items.size() && page < AlarmsWindow::PageCount; ++page) {
            items[page]->setCheckable(true);
            items[page]->setChecked(page == panel_.Page);
            QFont font = items[page]->font();
            font.setBold(marks_[page]);
            items[page]->setFont(font);
        }
    }
}

void TFormAlarmas::ShowTabMarks() { MarkInfoTabs(*pcInfo, [this](int page) { return PageMarked(page); }); }

// Tabs, menus, the page action, the settings and the automatic switch all change the page through
// here, which keeps the panel's state, its size and its data sources together. An index outside
// the pages is ignored.
void TFormAlarmas::ShowInfoPage(int page) {
    if (page < 0 || page >= AlarmsWindow::PageCount || !PageShown(page)) return;
    // The height the user dragged is kept before the page changes. A panel dragged to 260 and then
    // hidden with "none" returns at 260; a hidden panel has no useful height and is not read.
    if (panel_.Page != AlarmsWindow::NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    // Updated before the tab itself changes, so whatever answers the tab change already reads the
    // new page from panel_.
    panel_ = AlarmsWindow::ChoosePage(panel_, page);
    pcInfo->setCurrentIndex(page);
    PanelInfo->setVisible(page != AlarmsWindow::NonePage);
    // A shown panel never gets lower than its least height.
    PanelInfo->setMinimumHeight(page != AlarmsWindow::NonePage ? AlarmsWindow::MinPanelHeight : 0);
    if (page != AlarmsWindow::NonePage) PlacePanel();
    ShowPageItems();
    // The record view follows the query only while it is shown.
    cxVerticalGrid->SetDataSource(page == 0 ? module_.DataSource("DsAvisos") : nullptr);
    if (page == 0) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    if (page == kHistoryPage) RefreshRecordHistory();
    // The refresh done while another page was shown skipped the sheet, so it is run again to start
    // the load.
    if (page == kSheetPage) UpdateRecordInfo();
    FocusGrid();
}

void TFormAlarmas::PlacePanel() {
    auto* splitter = findChild<QSplitter*>("Splitter");
    // Without a splitter the total is 0 and the next test returns before the pointer is used.
    const int total = splitter != nullptr ? splitter->height() : 0;
    // Before the window has its size the panel's height waits for the show.
    if (total <= panel_.Height) return;
    // The grid keeps its least height.
    const int height = std::min(panel_.Height, total - AlarmsWindow::MinPanelHeight - splitter->handleWidth());
    // With a total of 600, a handle of 5 and a wanted height of 200, the panel gets 200 and the
    // grid 400. With a total of 300 the panel is cut to 175 so that the grid keeps its 120.
    splitter->setSizes({total - height, height});
}

void TFormAlarmas::showEvent(QShowEvent* event) {
    tFormMdi::showEvent(event);
    // The spreadsheet loads afresh once the selection rests in the shown window.
    sheetTimer_->Stop();
    sheet_.Forget();
    // The main menu's information entry chooses the pages as MenuInfo does.
    UtilSistema::CopyMenuItems(MenuInfo, OpcVentanaInfo);
    // The copied items still need the tick and the bold of the current alarm, so this has to
    // follow the copy.
    ShowPageItems();
    // The constructor's attempt came before the splitter had its size; now the wanted height can
    // be applied.
    if (panel_.Page != AlarmsWindow::NonePage) PlacePanel();
}

void TFormAlarmas::ApplyAppearance() {
    tFormMdi::ApplyAppearance();
    // Rebuilt because the week number in the title depends on an option that may have changed, and
    // the date is read again with it.
    LblTitulo->setText(ui::Q(AlarmsWindow::TitleText(Comun::Options().chbSemanasEnFechas, ClockNow())));
    for (QComboBox* combo : {cbFiltroPrioridad, cbFiltro}) PaintFilterCombo(*combo, combo->currentIndex() >= 0);
    // With the tabs shown the message page needs no caption of its own.
    LblMensaje->setVisible(!Comun::Options().chbVerTabsInfo);
    // The common look took the pages' pictures: the marks come back.
    ShowTabMarks();
    DbGrid->viewport()->update();
}

// Restores the type filter, the height and the page; the priority and event filters start empty
// each time. The height is set before the page is shown, because showing the page places the
// panel.
void TFormAlarmas::RestoreSettings() {
    const TOptionRecord& options = Comun::Options();
    // 255 is the mark SaveSettings writes. Any other value means that nothing was saved, and the
    // window then opens without a type filter on page 0.
    if (options.chbParamVentanas && options.AlarmsSaved == 255) {
        const std::optional<int> type = AlarmFilters::TypeFromStored(options.cbFiltro);
        cbFiltro->setCurrentIndex(type ? *type : -1);
        AccSuprimirFiltroTipo->setEnabled(type.has_value());
        if (options.AlarmsInfoHeight > 0) panel_.Height = options.AlarmsInfoHeight;
        ApplyFilters();
        const int page = options.AlarmsPage;
        // A stored page outside 0 to 9 falls back to the complete page.
        ShowInfoPage(PageShown(page) ? page : 0);
    } else {
        cbFiltro->setCurrentIndex(-1);
        ApplyFilters();
        ShowInfoPage(0);
    }
}

void TFormAlarmas::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    // Dragging the splitter does not update panel_, so the height is read from the panel here.
    // With the panel hidden, the last known height is kept.
    if (panel_.Page != AlarmsWindow::NonePage && PanelInfo->isVisible() && PanelInfo->height() > 0)
        panel_.Height = PanelInfo->height();
    options.AlarmsSaved = 255;
    options.cbFiltro = AlarmFilters::StoredTypeIndex(
        cbFiltro->currentIndex() >= 0 ? std::optional<int>(cbFiltro->currentIndex()) : std::nullopt);
    // Pages go up to 9, so the number fits in the byte.
    options.AlarmsPage = static_cast<std::uint8_t>(panel_.Page);
    options.AlarmsInfoHeight = static_cast<std::uint16_t>(panel_.StoredHeight());
}

void TFormAlarmas::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the closing, while the panel is still visible and its
    // height can be read.
    SaveSettings();
    tFormMdi::closeEvent(event);
}

}  // namespace vesora
