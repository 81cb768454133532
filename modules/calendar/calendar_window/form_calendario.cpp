/*
 * Runs a calendar window of six stacked pages and a three-month strip around one selected date,
 * one data selector and the kind of the current record. A page action ends in PageControlChange,
 * which rebuilds, filters or reloads what the new page shows. UpdateActions gathers the state,
 * lets ComputeActions decide and sets the actions. Record commands work on the row where alarms_
 * or tasks_ stands, open an editor and bring queries, planner and list back in step through an
 * at-exit guard. Until FirstShow ends, ready_ and marksHeld_ hold that work back, so the start
 * state is applied in one go.
 */
#include "modules/calendar/calendar_window/form_calendario.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <tuple>

#include "controls/calendario2000.h"
#include "controls/combo_up_dn.h"
#include "controls/db_grid.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "data/scope_exit.h"
#include "foundation/date_texts.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "modules/calendar/alarms/alarm_occurrences.h"
#include "modules/calendar/alarms/alarm_records.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/calendar_window/today_fields.h"
#include "modules/calendar/common/module_menu.h"
#include "modules/calendar/common/module_toolbar.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/task_records.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/report/quick_report.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_paint.h"
#include "shell/app_messages.h"
#include "shell/common_command_rules.h"
#include "shell/form_comun.h"
#include "shell/main_images.h"

namespace vesora {
namespace {

using namespace CalendarWindow;
using ui::Q;

constexpr int kHelpContext = 3110;
// Both year combos hold one item per year from here to kLastYear, so an index is the year minus
// kFirstYear: 1950 is item 50. Changing the start moves each such conversion with it.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;
// Lower limit for the height of the alarms grid and for both parts when the splitter is set from
// code.
constexpr int kSplitterMinimum = 65;
// The item index is used directly as the TSelector value, so the order must stay both, alarms,
// tasks.
constexpr const char* kSelectorItems[] = {"Avisos y Tareas", "Sólo Avisos", "Sólo Tareas"};

// The owner widget becomes the parent and also receives the action, which lets its shortcut work
// without an open menu or a toolbar button.
QAction* MakeAction(QWidget* owner, const char* name, const char* caption) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromUtf8(name));
    owner->addAction(action);
    return action;
}

TDateTime Today() {
    return std::floor(ClockNow());
}

int YearOf(TDateTime date) {
    return UtilSistema::YearOfDate(date);
}
int MonthOf(TDateTime date) {
    return UtilSistema::MonthOfDate(date);
}
int DayOf(TDateTime date) {
    return UtilSistema::DayOfDate(date);
}

// The calendar controls take a year-month-day value; the time of day is lost on the way.
ui::Date AsDate(TDateTime date) {
    return ui::Date{std::chrono::year{YearOf(date)}, std::chrono::month{static_cast<unsigned>(MonthOf(date))},
                    std::chrono::day{static_cast<unsigned>(DayOf(date))}};
}

// The same day and month in another year; 29 February becomes 28 February
// in a common year, a day beyond a month's end its last day.
TDateTime InYearMonth(int year, int month, int day) {
    const int last = DaysInAMonth(year, month);
    return EncodeDate(year, month, std::min(day, last));
}

// Widths go to the columns from 0 upwards, so a list must follow the order given to SetColumns.
void SetColumnWidths(TDBGrid* grid, std::initializer_list<int> widths) {
    int column = 0;
    for (int width : widths)
        grid->setColumnWidth(column++, width);
}

// True for an open dataset that is not in the middle of an edit or insert. Refreshing is held back
// otherwise, so that it does not disturb a record being entered.
bool Browsing(const TDataSet& dataSet) {
    return dataSet.Active() && dataSet.State() == dsBrowse;
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------------

TFormCalendarioVesora::TFormCalendarioVesora(QWidget* owner, TFormModuloDatos& module,
                                             TCalendarWindowServices services)
    : tFormMdi(owner, kModule),
      module_(module),
      services_(std::move(services)),
      alarms_(module.Dataset("QryAvisosCal")),
      tasks_(module.Dataset("QryTareasCal")),
      calendar_(module.Dataset("QryCalendario")),
      today_(module.Dataset("QryCalendarioHoy")),
      holidays_(module.Dataset("TblFiestas")) {
    setObjectName("FormCalendarioVesora");
    HelpContext = kHelpContext;
    // The first show applies the look once the start page and period are set.
    fAparienciaAlMostrar = true;
    // Starting values for the comparison in PlanMarks. The marking run in FirstShow is forced, so
    // they decide nothing there.
    lastMarkedYear_ = YearOf(Today());
    lastMarkedMonth_ = Today();
    todayListDay_ = Today();
    // The actions come first because menus, toolbars and pages add these pointers. Their handlers
    // use widgets that do not exist yet, which works because they run later, when an action is
    // triggered.
    BuildActions();
    BuildMenus();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    BuildToolbars(this);
    auto* body = new QHBoxLayout;
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName("PageControl");
    static const char* const pageNames[] = {"tsPlannerHoy", "tsPlannerDia",  "tsPlannerSemana",
                                            "tsPlannerMes", "tsPlannerAnio", "tsPlannerDatos"};
    // The stack index is the TPage value, so pages are added in the order of that enum and the
    // names follow it.
    for (int page = 0; page < 6; ++page) {
        Pages[page] = new QWidget(PageControl);
        Pages[page]->setObjectName(pageNames[page]);
        new QVBoxLayout(Pages[page]);
        Pages[page]->layout()->setContentsMargins(0, 0, 0, 0);
        PageControl->addWidget(Pages[page]);
    }
    BuildTodayPage();
    BuildYearPage();
    BuildDataPage();
    BuildQuarterStrip();
    body->addWidget(PageControl, 1);
    body->addWidget(PanelCalTrimestre);
    outer->addLayout(body, 1);

    // The tables the day marks read, apart from the queries the pages show.
    owner_ = std::make_unique<TComponent>(nullptr);
    // AssignMarks filters, walks and closes these tables at each run. With tables of their own,
    // the rows on which alarms_ and tasks_ stand are not moved by it. They belong to owner_.
    auto privateTable = [this](const char* table, const char* index) {
        auto* made = new TModuleVdbTable(owner_.get());
        made->SetSessionName("SesionBds");
        made->SetDatabaseName("DbVesoraBds");
        made->SetTableName(table);
        made->SetIndexName(index);
        return made;
    };
    markAlarms_ = privateTable("BdAvisos", "IndAviso");
    markTasks_ = privateTable("BdTareas", "IndEsperada");

    DeclareTodayFields(today_);
    holidays_.SetFiltered(false);
    if (!holidays_.Active()) holidays_.Open();
    // The full query is prepared first, without a condition, and opened if that step has not left
    // it open. The data page narrows it later by filter.
    module_.RebuildAlarmsQuery(alarms_, "", false);
    if (!alarms_.Active()) alarms_.Open();
    module_.RebuildTasksQuery(tasks_, 1, "", false);
    if (!tasks_.Active()) tasks_.Open();
    // The planners' table is selected when the window first shows, by the
    // data selector it starts with.
    calendarSource_ = module_.DataSource("DsCalendario");

    // The planner factory is optional. Without it the three slots stay null, and code that asks
    // Planner() for a page has to expect nullptr.
    if (services_.MakePlannerPage) {
        TPlannerPageServices pageServices;
        pageServices.Calendar = &calendar_;
        pageServices.CalendarSource = calendarSource_;
        pageServices.Notify = [this] { UpdateActions(); };
        pageServices.TaskMenu = PopupTareas;
        pageServices.AlarmMenu = PopupAvisos;
        pageServices.EditTask = AccEditarTarea;
        pageServices.EditAlarm = AccEditarAviso;
        // Planner kinds are 1 for a task and anything else for an alarm, as in
        // TActionInputs::PlannerItem.
        pageServices.EditItem = [this](int kind) {
            (kind == 1 ? AccEditarTarea : AccEditarAviso)->trigger();
        };
        pageServices.ItemMenu = [this](int kind, const QPoint& at) {
            QMenu* menu = kind == 1 ? PopupTareas : PopupAvisos;
            // The origin must be set before the menu opens: aboutToShow reads and resets it to
            // decide whether the occurrence commands may be offered.
            menuOrigin_ = 1;
            menu->popup(at);
        };
        // Pages 1 to 3 map to slots 0 to 2. A planner without a widget is kept but adds nothing to
        // its page.
        for (int page = pgDay; page <= pgMonth; ++page) {
            planners_[page - 1] = services_.MakePlannerPage(page, Pages[page], pageServices);
            if (planners_[page - 1] && planners_[page - 1]->Widget() != nullptr)
                Pages[page]->layout()->addWidget(planners_[page - 1]->Widget());
        }
    }
    DataModule = &module_;
    // The Today list prints on A4.
    AddPrinter(report::TQRPaperSize::A4);
    SetupModuleWindow();
    // The Today list's own look over the base's grid defaults: no footer,
    // no group footers, groups always open, the user may not filter.
    tvHoy->BeginUpdate();
    tvHoy->DataOptions.GroupsAlwaysExpanded = true;
    tvHoy->Options.GroupByBox = false;
    tvHoy->Options.Footer = false;
    tvHoy->Options.GroupFooters = false;
    tvHoy->Options.Indicator = true;
    tvHoy->Options.CellTextMaxLineCount = 5;
    tvHoy->Options.ColumnFiltering = false;
    tvHoy->EndUpdate();
}

TFormCalendarioVesora::~TFormCalendarioVesora() {
    // The global pointer must not keep naming a query that is closed below, since the
    // linked-contact commands act on it.
    for (TDataSet* dataSet : {&alarms_, &tasks_, &calendar_})
        if (Comun::Globals().CalendarCurrentDataSet == dataSet) Comun::Globals().CalendarCurrentDataSet = nullptr;
    // The handler captures this window, while the dataset comes from the data module, so it has to
    // be taken off before the window goes. Two std::function objects cannot be compared, so the
    // test is that both are set.
    if (today_.AfterScroll && todayScroll_) today_.AfterScroll = nullptr;
    // The planners read calendar_, so they are destroyed before it is closed.
    planners_ = {};
    for (TDataSet* dataSet : {&calendar_, &today_, &alarms_, &tasks_, &holidays_}) {
        // Each dataset has its own try block: a failure in one does not keep the rest open, and
        // nothing escapes the destructor.
        try {
            dataSet->SetFiltered(false);
            dataSet->Close();
        } catch (...) {
        }
    }
}

void TFormCalendarioVesora::BuildActions() {
    AccHoy = MakeAction(this, "AccHoy", "Hoy");
    AccDia = MakeAction(this, "AccDia", "Día");
    AccSemana = MakeAction(this, "AccSemana", "Semana");
    AccMes = MakeAction(this, "AccMes", "Mes");
    AccAnio = MakeAction(this, "AccAnio", "Año");
    AccDatos = MakeAction(this, "AccDatos", "Datos");
    auto* pages = new QActionGroup(this);
    // The counter is captured by value in each handler, so the order of this list has to match
    // TPage.
    int page = 0;
    for (QAction* action : {AccHoy, AccDia, AccSemana, AccMes, AccAnio, AccDatos}) {
        action->setCheckable(true);
        pages->addAction(action);
        connect(action, &QAction::triggered, this, [this, page] {
            static_cast<QAction*>(sender())->setChecked(true);
            // The page is switched before PageControlChange runs, because that method and those it
            // calls read CurrentPage().
            PageControl->setCurrentIndex(page);
            PageControlChange();
        });
        ++page;
    }
    AccCalTrimestre = MakeAction(this, "AccCalTrimestre", "Trimestre");
    AccCalTrimestre->setCheckable(true);
    // Checked before the handler is connected: PanelCalTrimestre does not exist yet and the
    // handler would use it.
    AccCalTrimestre->setChecked(true);
    // Listens to toggled and not to triggered, so setChecked from FirstShow shows or hides the
    // strip as a click does. The year page keeps the strip hidden whatever the state.
    connect(AccCalTrimestre, &QAction::toggled, this, [this](bool on) {
        PanelCalTrimestre->setVisible(on && CurrentPage() != pgYear);
        LayoutQuarterStrip();
    });
    AccMesAnterior = MakeAction(this, "AccMesAnterior", "Mes anterior");
    AccMesCentro = MakeAction(this, "AccMesCentro", "Mes actual");
    AccMesSiguiente = MakeAction(this, "AccMesSiguiente", "Mes siguiente");
    // Stepping by month goes through SetSelectedDate, which redraws the strip and leaves the
    // planners where they are. ShowDate is the path that moves both.
    connect(AccMesAnterior, &QAction::triggered, this,
            [this] { SetSelectedDate(UtilSistema::AddMonths(-1, selectedDate_)); });
    connect(AccMesSiguiente, &QAction::triggered, this,
            [this] { SetSelectedDate(UtilSistema::AddMonths(1, selectedDate_)); });
    connect(AccMesCentro, &QAction::triggered, this, [this] {
        const TDateTime today = Today();
        // Keeps the selected day number within the current month: with the 31st selected and today
        // in April, the result is 30 April.
        SetSelectedDate(InYearMonth(YearOf(today), MonthOf(today), DayOf(selectedDate_)));
    });
    AccAnioAnterior = MakeAction(this, "AccAnioAnterior", "Año anterior");
    AccAnioCentro = MakeAction(this, "AccAnioCentro", "Año actual");
    AccAnioSiguiente = MakeAction(this, "AccAnioSiguiente", "Año siguiente");
    connect(AccAnioAnterior, &QAction::triggered, this, [this] {
        // Stops at the first year of the combo. The index alone does not refresh the view, so
        // YearComboClick is called after it.
        if (cbAnio->currentIndex() <= 0) return;
        cbAnio->setCurrentIndex(cbAnio->currentIndex() - 1);
        YearComboClick();
    });
    connect(AccAnioSiguiente, &QAction::triggered, this, [this] {
        if (cbAnio->currentIndex() >= cbAnio->count() - 1) return;
        cbAnio->setCurrentIndex(cbAnio->currentIndex() + 1);
        YearComboClick();
    });
    connect(AccAnioCentro, &QAction::triggered, this, [this] {
        cbAnio->setCurrentIndex(YearOf(Today()) - kFirstYear);
        YearComboClick();
    });
    AccDatosDelDia = MakeAction(this, "AccDatosDelDia", "&Del día seleccionado");
    AccDatosHastaDia = MakeAction(this, "AccDatosHastaDia", "&Hasta el día seleccionado");
    auto* modes = new QActionGroup(this);
    for (QAction* action : {AccDatosDelDia, AccDatosHastaDia}) {
        action->setCheckable(true);
        modes->addAction(action);
    }
    // Connected to triggered, which setChecked does not emit. SetDataMode can therefore check the
    // matching action without calling itself again.
    connect(AccDatosDelDia, &QAction::triggered, this, [this] { SetDataMode(0); });
    connect(AccDatosHastaDia, &QAction::triggered, this, [this] { SetDataMode(1); });
    AccAvisos = MakeAction(this, "AccAvisos", "&Avisos");
    AccTareas = MakeAction(this, "AccTareas", "&Tareas");

    AccVerAvisos = MakeAction(this, "AccVerAvisos", "&Ver avisos");
    AccEditarAviso = MakeAction(this, "AccEditarAviso", "&Editar aviso");
    AccCrearAviso = MakeAction(this, "AccCrearAviso", "&Añadir aviso");
    AccCopiarAviso = MakeAction(this, "AccCopiarAviso", "Copiar el aviso actual");
    AccEliminarAviso = MakeAction(this, "AccEliminarAviso", "E&liminar aviso");
    AccVerTareas = MakeAction(this, "AccVerTareas", "&Ver tareas");
    AccEditarTarea = MakeAction(this, "AccEditarTarea", "&Editar tarea");
    AccCrearTarea = MakeAction(this, "AccCrearTarea", "&Añadir tarea");
    AccCopiarTarea = MakeAction(this, "AccCopiarTarea", "Copiar la tarea actual");
    AccEliminarTarea = MakeAction(this, "AccEliminarTarea", "E&liminar tarea");
    // These need a current record and stay off until UpdateActions finds one. The two add actions
    // are left enabled because they work on an empty query.
    for (QAction* action : {AccVerAvisos, AccEditarAviso, AccCopiarAviso, AccEliminarAviso, AccVerTareas,
                            AccEditarTarea, AccCopiarTarea, AccEliminarTarea})
        action->setEnabled(false);
    connect(AccVerAvisos, &QAction::triggered, this,
            [this] { RunAlarmCommand(AlarmRecords::emView, false); });
    connect(AccEditarAviso, &QAction::triggered, this,
            [this] { RunAlarmCommand(AlarmRecords::emEdit, false); });
    connect(AccCrearAviso, &QAction::triggered, this,
            [this] { RunAlarmCommand(AlarmRecords::emAdd, false); });
    // Copying is adding with the copy flag set; RunAlarmCommand makes the new record start from
    // the current one.
    connect(AccCopiarAviso, &QAction::triggered, this,
            [this] { RunAlarmCommand(AlarmRecords::emAdd, true); });
    connect(AccEliminarAviso, &QAction::triggered, this,
            [this] { RunAlarmCommand(AlarmRecords::emDelete, false); });
    // Task modes are plain numbers: 0 views, 1 edits, 2 adds and 3 deletes.
    connect(AccVerTareas, &QAction::triggered, this, [this] { RunTaskCommand(0, false); });
    connect(AccEditarTarea, &QAction::triggered, this, [this] { RunTaskCommand(1, false); });
    connect(AccCrearTarea, &QAction::triggered, this, [this] { RunTaskCommand(2, false); });
    connect(AccCopiarTarea, &QAction::triggered, this, [this] { RunTaskCommand(2, true); });
    connect(AccEliminarTarea, &QAction::triggered, this, [this] { RunTaskCommand(3, false); });

    AccEditarAvisoRecurrente = MakeAction(this, "AccEditarAvisoRecurrente", "Editar aviso recurrente");
    AccEliminarAvisoRecurrente = MakeAction(this, "AccEliminarAvisoRecurrente", "Eliminar aviso recurrente");
    AccEditarTareaRecurrente = MakeAction(this, "AccEditarTareaRecurrente", "Editar tarea recurrente");
    AccEliminarTareaRecurrente = MakeAction(this, "AccEliminarTareaRecurrente", "Eliminar tarea recurrente");
    // Off by default. PrepareItemMenu switches them on for a later occurrence of a periodic
    // record, and UpdateActions can just switch them off again.
    for (QAction* action : {AccEditarAvisoRecurrente, AccEliminarAvisoRecurrente, AccEditarTareaRecurrente,
                            AccEliminarTareaRecurrente})
        action->setEnabled(false);
    // Occurrence kinds are 1 for edit and 3 for delete, for alarms and for tasks.
    connect(AccEditarAvisoRecurrente, &QAction::triggered, this, [this] { RunAlarmOccurrence(1); });
    connect(AccEliminarAvisoRecurrente, &QAction::triggered, this, [this] { RunAlarmOccurrence(3); });
    connect(AccEditarTareaRecurrente, &QAction::triggered, this, [this] { RunTaskOccurrence(1); });
    connect(AccEliminarTareaRecurrente, &QAction::triggered, this, [this] { RunTaskOccurrence(3); });

    AccNuevoAviso = MakeAction(this, "AccNuevoAviso", "Nuevo &aviso");
    AccNuevaTarea = MakeAction(this, "AccNuevaTarea", "Nueva &tarea");
    AccNuevoDiario = MakeAction(this, "AccNuevoDiario", "Nuevo &diario");
    connect(AccNuevoAviso, &QAction::triggered, this, [this] { NewAlarmOnDay(); });
    connect(AccNuevaTarea, &QAction::triggered, this, [this] { NewTaskOnDay(); });
    connect(AccNuevoDiario, &QAction::triggered, this, [this] { NewDiaryOnDay(); });
    AccEditarFiestas = MakeAction(this, "AccEditarFiestas", "Editar &fiestas");
    // Holidays are edited elsewhere: the main window gets a message, and nothing happens when
    // there is none.
    connect(AccEditarFiestas, &QAction::triggered, this, [this] {
        if (MainWindow) SendAppMessage(MainWindow, WM::kEditHolidays);
    });
    AccInformes = MakeAction(this, "AccInformes", "&Informes");
    AccInformes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (services_.RunCalendarReport) services_.RunCalendarReport(*this);
    });
    AccBuscar = MakeAction(this, "AccBuscar", "&Buscar registro");
    AccRepBuscar = MakeAction(this, "AccRepBuscar", "&Repetir última búsqueda");
    AccRepBuscar->setEnabled(false);
    AccLocalizar = MakeAction(this, "AccLocalizar", "");
    connect(AccBuscar, &QAction::triggered, this, [this] { Find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [this] { Find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] { Locate(); });
    // Runs after the last action is made so that it reaches each of them. Their shortcuts then
    // work from any widget of the window, which ApplyShortcuts counts on.
    for (QAction* action : findChildren<QAction*>())
        action->setShortcutContext(Qt::WindowShortcut);
}

void TFormCalendarioVesora::BuildMenus() {
    PopupAvisos = new QMenu(this);
    PopupAvisos->setObjectName("PopupAvisos");
    PopupAvisos->addActions({AccVerAvisos, AccEditarAviso, AccEditarAvisoRecurrente, AccCrearAviso,
                             AccCopiarAviso, AccEliminarAviso, AccEliminarAvisoRecurrente, AccInformes});
    // The default entry is the command that a double click on a record also runs.
    PopupAvisos->setDefaultAction(AccEditarAviso);
    PopupTareas = new QMenu(this);
    PopupTareas->setObjectName("PopupTareas");
    PopupTareas->addActions({AccVerTareas, AccEditarTarea, AccEditarTareaRecurrente, AccCrearTarea,
                             AccCopiarTarea, AccEliminarTarea, AccEliminarTareaRecurrente, AccInformes});
    PopupTareas->setDefaultAction(AccEditarTarea);
    PopupCal = new QMenu(this);
    PopupCal->setObjectName("PopupCal");
    PopupCal->addActions({AccNuevoAviso, AccNuevaTarea, AccNuevoDiario});
    PopupCalHoy = new QMenu(this);
    PopupCalHoy->setObjectName("PopupCalHoy");
    // Covers triggering the action itself. Opening its attached menu goes through aboutToShow
    // below.
    connect(AccAvisos, &QAction::triggered, this, [this] { PrepareItemMenu(rkAlarm, false); });
    connect(AccTareas, &QAction::triggered, this, [this] { PrepareItemMenu(rkTask, false); });
    // However a menu is opened (a grid, a planner, a drop-down button), it
    // is prepared as it shows; the occurrence commands only from a planner.
    connect(PopupAvisos, &QMenu::aboutToShow, this, [this] { ItemMenuShowing(rkAlarm); });
    connect(PopupTareas, &QMenu::aboutToShow, this, [this] { ItemMenuShowing(rkTask); });
    AccAvisos->setMenu(PopupAvisos);
    AccTareas->setMenu(PopupTareas);
    // The item menus also lead to the linked contact (before the delete
    // item) and close the window.
    for (auto [menu, contact, remove, close] :
         {std::tuple{PopupAvisos, "OpcContactoAvisosCalGrid", AccEliminarAviso, "OpcCerrarAvisos"},
          std::tuple{PopupTareas, "OpcContactoTareasCalGrid", AccEliminarTarea, "OpcCerrarTareas"}}) {
        QAction* item = ModuleMenu::AddCommonMenuItem(*menu, contact, "AccContactoAsociado");
        // The helper appends its item at the end. Taking it out and inserting it before the delete
        // action moves the same item, since removeAction does not delete it.
        menu->removeAction(item);
        menu->insertAction(remove, item);
        menu->addSeparator();
        (menu == PopupAvisos ? closeAlarms_ : closeTasks_) =
            ModuleMenu::AddCommonAction(*menu, close, "AccCerrarFuncion");
    }
    // Comes after the popup menus; it shares their actions, so enabling one there changes it here
    // too.
    BuildMainMenu();
}

void TFormCalendarioVesora::BuildMainMenu() {
    MainMenuEntry = new QMenu(QStringLiteral("&Calendario"), this);
    MainMenuEntry->setObjectName("MenuCalendario");
    OpcCalendario = MainMenuEntry->addMenu(QStringLiteral("Cale&ndario"));
    OpcCalendario->setObjectName("OpcCalendario");
    OpcCalendario->addActions({AccHoy, AccDia, AccSemana, AccMes, AccAnio, AccDatos});
    OpcCalendario->addSeparator();
    OpcCalendario->addAction(AccCalTrimestre);
    OpcDatos = MainMenuEntry->addMenu(QStringLiteral("&Datos"));
    OpcDatos->setObjectName("OpcDatos");
    OpcDatos->addActions({AccDatosDelDia, AccDatosHastaDia});
    // Off until UpdateActions sees the data page, where the two modes have a meaning.
    OpcDatos->menuAction()->setEnabled(false);
    MainMenuEntry->addSeparator();
    // Builds one record submenu in a fixed order: the given commands, the linked contact, then
    // delete. The title is set by the caller afterwards.
    const auto records = [this](const char* name, std::initializer_list<QAction*> before, const char* contact,
                                QAction* remove) {
        QMenu* menu = MainMenuEntry->addMenu(QString());
        menu->setObjectName(name);
        menu->addActions(before);
        ModuleMenu::AddCommonMenuItem(*menu, contact, "AccContactoAsociado");
        menu->addAction(remove);
        // The commands follow the current record as the menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
        return menu;
    };
    OpcAvisos = records("OpcAvisos", {AccVerAvisos, AccEditarAviso, AccCrearAviso, AccCopiarAviso},
                        "OpcContactoAvisosCal", AccEliminarAviso);
    OpcAvisos->setTitle(QStringLiteral("&Avisos"));
    OpcTareas = records("OpcTareas", {AccVerTareas, AccEditarTarea, AccCrearTarea, AccCopiarTarea},
                        "OpcContactoTareasCal", AccEliminarTarea);
    OpcTareas->setTitle(QStringLiteral("&Tareas"));
    MainMenuEntry->addSeparator();
    MainMenuEntry->addActions({AccInformes, AccEditarFiestas});
    MainMenuEntry->addSeparator();
    ModuleMenu::AddCommonAction(*MainMenuEntry, "OpcCerrar", "AccCerrarFuncion");
    // These items go without pictures; the page and record commands keep
    // theirs. The contact and close items never have one.
    OpcDatos->menuAction()->setIconVisibleInMenu(false);
    for (QAction* action : {AccDatosDelDia, AccDatosHastaDia, AccEditarFiestas, AccCopiarAviso, AccCopiarTarea})
        action->setIconVisibleInMenu(false);
}

// The host must already have a layout, since both bars are added to it. The constructor creates it
// just before the call.
void TFormCalendarioVesora::BuildToolbars(QWidget* host) {
    auto* title = new QToolBar(host);
    title->setObjectName("tbTitulo");
    ModuleToolBar::AddTitleImage(*title, 1);
    cxLblTitulo = new QLabel(title);
    cxLblTitulo->setObjectName("cxLblTitulo");
    title->addWidget(cxLblTitulo);
    host->layout()->addWidget(title);
    tbPrincipal = new QToolBar(host);
    tbPrincipal->setObjectName("tbPrincipal");
    for (QAction* action : {AccHoy, AccDia, AccSemana, AccMes, AccAnio, AccDatos})
        tbPrincipal->addAction(action);
    tbPrincipal->addSeparator();
    tbPrincipal->addAction(AccCalTrimestre);
    cbQueDatos = new QComboBox(tbPrincipal);
    cbQueDatos->setObjectName("cbQueDatos");
    for (const char* item : kSelectorItems)
        cbQueDatos->addItem(QString::fromUtf8(item));
    // The index is set before the signal is connected, so filling the combo runs no SelectorClick.
    cbQueDatos->setCurrentIndex(0);
    tbPrincipal->addWidget(cbQueDatos);
    tComboUpDn1 = new tComboUpDn(tbPrincipal);
    tComboUpDn1->setObjectName("tComboUpDn1");
    tComboUpDn1->SetAssociate(cbQueDatos);
    tComboUpDn1->setFixedWidth(18);
    tbPrincipal->addWidget(tComboUpDn1);
    // The items are put in place before the first show, which applies the selector itself.
    connect(cbQueDatos, &QComboBox::currentIndexChanged, this, [this] {
        if (shownOnce_) SelectorClick();
    });
    for (QAction* action : {AccAvisos, AccTareas}) {
        tbPrincipal->addAction(action);
        // One click on the button opens the attached menu at once. The cast is checked because the
        // bar may represent an action by another kind of widget.
        if (auto* button = qobject_cast<QToolButton*>(tbPrincipal->widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    tbPrincipal->addAction(AccInformes);
    tbPrincipal->addAction(AccEditarFiestas);
    ModuleToolBar::AddCloseButton(*tbPrincipal);
    host->layout()->addWidget(tbPrincipal);
}

void TFormCalendarioVesora::BuildTodayPage() {
    cxGrid = new grid::TGrid(Pages[pgToday]);
    cxGrid->setObjectName("cxGrid");
    tvHoy = cxGrid->CreateView("tvHoy");
    cxGrid->AddLevel(tvHoy)->Name = "glHoy";
    struct TTodayColumn {
        const char* Name;
        const char* Field;
        const char* Caption;
        int Width;
    };
    // Names that begin with s are not columns of the TodaySqlLines statement, so the dataset has
    // to supply those fields itself. The others must match the columns selected there.
    const TTodayColumn columns[] = {
        {"tvHoyPrioridad", "Prioridad", "Priorité", 90},       {"tvHoypEvento", "pEvento", "Événement", 90},
        {"tvHoyFecha", "Fecha", "Date", 80},                   {"tvHoysFechaDia", "sFechaDia", "Date de l'événement", 150},
        {"tvHoyHora", "Hora", "Heure", 80},                    {"tvHoyDias", "Dias", "Jours", 50},
        {"tvHoyRegistro", "Registro", "Type", 90},             {"tvHoyDescripcion", "Descripcion", "Description", 400},
        {"tvHoysEstado", "sEstado", "État/Action", 100},       {"tvHoysTipoEvento", "sTipo", "Type d'événement", 100},
        {"tvHoysPeriodo", "sPeriodo", "Période", 100},         {"tvHoymNotas", "mNotas", "Notes", 200}};
    for (const TTodayColumn& c : columns) {
        grid::TGridColumn* column = tvHoy->CreateColumn(c.Name);
        column->FieldName = c.Field;
        column->Caption = c.Caption;
        column->Width = c.Width;
        // The user may hide and show columns, not filter, sort or group them.
        column->Filtering = column->Sorting = column->Grouping = false;
    }
    UtilDevExpress::SetupListImageColumn(*tvHoy->GetColumnByFieldName("Prioridad"), nullptr, "Urgente;Normale;Basse");
    // The event pictures come from a shared form. Without it the column is left without the
    // picture setup.
    if (TFormComun* comun = FormComun())
        UtilDevExpress::SetupLookupImageColumn(*tvHoy->GetColumnByFieldName("pEvento"), &comun->ilEventos,
                                               module_.Dataset("TblEventosImg"), "IdRegistro", "IndIcono", "sEvento", 0);
    for (const char* field : {"Hora", "Dias"}) {
        grid::TGridColumn* column = tvHoy->GetColumnByFieldName(field);
        column->HeaderAlignment = taCenter;
        UtilDevExpress::SetupAlignedTextColumn(*column, taCenter);
    }
    // The column properties keep a plain pointer to this list, so it is held as a member and not
    // as a local.
    todayKinds_ = std::make_unique<ui::ImageList>(16, 16);
    // Module 3 is alarms and module 4 is tasks. Adding them in this order gives pictures 0 and 1,
    // the same numbers as the Registro values.
    for (int module : {3, 4}) todayKinds_->Add(ShellImages().ilVentanasMenu.Image(ModuleImageIndex(module)));
    auto kinds = std::make_shared<grid::TImageComboProperties>();
    kinds->Images = todayKinds_.get();
    const std::vector<std::string>& singular = Comun::ModuleNamesSingular();
    // The module names are used when the list reaches index 4; a shorter list falls back to fixed
    // words.
    kinds->Items = {{0, singular.size() > 4 ? singular[3] : "Alarme", Variant(0)},
                    {1, singular.size() > 4 ? singular[4] : "Tâche", Variant(1)}};
    tvHoy->GetColumnByFieldName("Registro")->Properties = kinds;
    tvHoy->GetColumnByFieldName("mNotas")->Visible = false;
    // Grouped by the date's class: the dates of one class make one group,
    // the groups in the order of their classes, each with its caption.
    grid::TGridColumn* date = tvHoy->GetColumnByFieldName("Fecha");
    // Rows without a date get class 5, one past the last dated class, so they sort to the end.
    // Dates are classed against todayListDay_, the day the rows were selected for, so the groups
    // stay consistent if midnight passes.
    const auto dateClass = [this](const Variant& value) {
        return value.IsNull() ? 5 : GetTodayGroup(value.AsDateTime(), todayListDay_);
    };
    // A result of 0 puts two different dates in the same group; the sign orders the groups.
    date->OnGroupCompare = [dateClass](const Variant& a, const Variant& b) { return dateClass(a) - dateClass(b); };
    date->OnGetGroupText = [this](const Variant& value) -> std::string {
        if (value.IsNull()) return {};
        const TOptionRecord& options = Comun::Options();
        return GetTodayGroupCaption(GetTodayGroup(value.AsDateTime(), todayListDay_), todayListDay_,
                                    options.seDiasAntCalHoy.Get(), options.seDiasDespuesCalHoy.Get(),
                                    options.chbSemanasEnFechas);
    };
    tvHoy->SetDataSource(module_.DataSource("DsCalendarioHoy"));
    // Grouping starts after the compare and caption handlers are in place, so the groups are
    // formed by date class.
    tvHoy->GroupBy(date, 0);
    // The list's own menu has no items: it opens the alarm's or the task's
    // menu of the row, where it was asked for.
    connect(PopupCalHoy, &QMenu::aboutToShow, this, [this] {
        // Brings alarms_ or tasks_ to the row under the menu before a command can act on it.
        TodayAfterScroll();
        QMenu* menu = nullptr;
        if (today_.Active() && !today_.IsEmpty())
            menu = today_.FieldByName("Registro")->AsInteger() == 0 ? PopupAvisos : PopupTareas;
        // The real menu opens from the event loop, after this empty one has finished showing. Its
        // position is read there, then it is hidden and the record's menu takes its place.
        QMetaObject::invokeMethod(
            this,
            [this, menu] {
                const QPoint at = PopupCalHoy->pos();
                PopupCalHoy->hide();
                if (menu == nullptr) return;
                // Marks the origin as known and not a planner, so the mouse position is not
                // consulted.
                menuOrigin_ = 0;
                menu->popup(at);
            },
            Qt::QueuedConnection);
    });
    // The row is synchronised first, because the enabled state of the edit action depends on the
    // kind that this sets.
    tvHoy->OnCellDblClick = [this](grid::TGridTableView&) {
        TodayAfterScroll();
        if (!today_.Active() || today_.IsEmpty()) return;
        QAction* edit = today_.FieldByName("Registro")->AsInteger() == 0 ? AccEditarAviso : AccEditarTarea;
        if (edit->isEnabled()) edit->trigger();
    };
    Pages[pgToday]->layout()->addWidget(cxGrid);
}

void TFormCalendarioVesora::BuildYearPage() {
    auto* tools = new QToolBar(Pages[pgYear]);
    tools->setObjectName("tbAnio");
    auto* yearLabel = new QLabel(QStringLiteral("&Año"), tools);
    yearLabel->setObjectName("LblAnio");
    tools->addWidget(yearLabel);
    cbAnio = new QComboBox(tools);
    yearLabel->setBuddy(cbAnio);
    cbAnio->setObjectName("cbAnio");
    cbAnio->setToolTip(QStringLiteral("Año del calendario anual"));
    for (int year = kFirstYear; year <= kLastYear; ++year)
        cbAnio->addItem(QString::number(year));
    cbAnio->setCurrentIndex(YearOf(Today()) - kFirstYear);
    tools->addWidget(cbAnio);
    tools->addSeparator();
    tools->addActions({AccAnioAnterior, AccAnioCentro, AccAnioSiguiente});
    LblInfoAnio = new QLabel(tools);
    LblInfoAnio->setObjectName("LblInfoAnio");
    tools->addWidget(LblInfoAnio);
    Pages[pgYear]->layout()->addWidget(tools);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so code that
    // changes the year calls YearComboClick itself.
    connect(cbAnio, &QComboBox::activated, this, [this] { YearComboClick(); });
    ScrollBox = new QScrollArea(Pages[pgYear]);
    ScrollBox->setObjectName("ScrollBox");
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it over to the scroll area.
    ScrollContents = new QWidget;
    for (int n = 0; n < 12; ++n) {
        PanelCal[n] = new QWidget(ScrollContents);
        PanelCal[n]->setObjectName(QString("PanelCal%1").arg(n + 1));
        auto* layout = new QVBoxLayout(PanelCal[n]);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        PanelMes[n] = new QLabel(PanelCal[n]);
        PanelMes[n]->setObjectName(QString("PanelMes%1").arg(n + 1));
        PanelMes[n]->setAlignment(Qt::AlignCenter);
        CalAnual[n] = new tCalendario2000(PanelCal[n]);
        CalAnual[n]->setObjectName(QString("CalAnual%1").arg(n + 1));
        // The year calendars show marks and offer a menu. They get no OnChange handler, so they do
        // not move the selected date.
        CalAnual[n]->ReadOnly = true;
        layout->addWidget(PanelMes[n]);
        layout->addWidget(CalAnual[n], 1);
        CalAnual[n]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(CalAnual[n], &QWidget::customContextMenuRequested, this, [this, n](const QPoint& at) {
            int column = 0, row = 0;
            // Outside the cells the day is 0, which PopupCalPopup takes as "no day" and answers by
            // disabling the items.
            const int day =
                CalAnual[n]->MouseToCell(at, column, row) ? CalAnual[n]->Model().DayAt(column, row) : 0;
            PopupCalPopup(CalAnual[n], day);
            PopupCal->popup(CalAnual[n]->mapToGlobal(at));
        });
    }
    ScrollBox->setWidget(ScrollContents);
    // Both are watched because the viewport can also change size by itself, for example when the
    // vertical scroll bar appears.
    ScrollBox->installEventFilter(this);
    ScrollBox->viewport()->installEventFilter(this);
    Pages[pgYear]->layout()->addWidget(ScrollBox);
}

void TFormCalendarioVesora::BuildDataPage() {
    auto* tools = new QToolBar(Pages[pgData]);
    tools->setObjectName("tbDatos");
    tools->addActions({AccDatosDelDia, AccDatosHastaDia});
    tools->addAction(AccAvisos);
    tools->addAction(AccTareas);
    LblInfoDatos = new QLabel(tools);
    LblInfoDatos->setObjectName("LblInfoDatos");
    tools->addWidget(LblInfoDatos);
    Pages[pgData]->layout()->addWidget(tools);
    Splitter = new QSplitter(Qt::Vertical, Pages[pgData]);
    Splitter->setObjectName("Splitter");
    Splitter->setChildrenCollapsible(false);
    GridAvisos = new TDBGrid(Splitter);
    GridAvisos->setObjectName("GridAvisos");
    // Positions matter here: DataGridCellColour and SetColumnWidths address columns by number.
    // Columns 0, 4 and 5 are priority, days and description in both grids; 3 is the time here and
    // the state in the tasks grid.
    GridAvisos->SetColumns({{"sPrioridad", "Priorité", Qt::AlignCenter},
                            {"pEvento", "Événement"},
                            {"sFechaAviso", "Date de l'alarme"},
                            {"Hora", "Heure", Qt::AlignCenter},
                            {"Dias", "Jours", Qt::AlignCenter},
                            {"Descripcion", "Description de l'alarme"},
                            {"sAccion", "Action", Qt::AlignCenter},
                            {"sTipo", "Type"},
                            {"sContacto", "Contact"}});
    GridAvisos->SetDataSource(module_.DataSource("DsAvisosCal"));
    GridAvisos->setMinimumHeight(kSplitterMinimum);
    GridTareas = new TDBGrid(Splitter);
    GridTareas->setObjectName("GridTareas");
    GridTareas->SetColumns({{"sPrioridad", "Priorité", Qt::AlignCenter},
                            {"pEvento", "Événement"},
                            {"sFechaEspIni", "Début prévu"},
                            {"sEstado", "État", Qt::AlignCenter},
                            {"Dias", "Jours", Qt::AlignCenter},
                            {"Descripcion", "Description de la tâche"},
                            {"sTipo", "Type"},
                            {"sContacto", "Contact"}});
    GridTareas->SetDataSource(module_.DataSource("DsTareasCal"));
    // The cells read with their record active: text, alignment and colour.
    for (TDBGrid* grid : {GridAvisos, GridTareas}) {
        const bool alarms = grid == GridAvisos;
        TDataSet& query = alarms ? alarms_ : tasks_;
        grid->DataModel()->SetCellReader(
            [this, grid, alarms, &query](const TField* field, int column, int role) -> QVariant {
                // The alignment belongs to the column, so it is answered before the test for a
                // missing field.
                if (role == Qt::TextAlignmentRole) return int(grid->Column(column).Alignment);
                if (field == nullptr) return {};
                // The event column shows the type's picture only.
                if (field->FieldName() == "pEvento") {
                    // Asking for text gets an empty value, so the stored event number does not
                    // appear beside the picture.
                    if (role != Qt::DecorationRole) return {};
                    const QIcon icon = EventTypeIcon(field);
                    return icon.isNull() ? QVariant() : QVariant(icon);
                }
                if (role == Qt::DisplayRole) return Q(field->DisplayText());
                if (role != Qt::ForegroundRole) return {};
                // From here on the request is for the text colour. The row's values are read from
                // the query, whose active record is the one being painted.
                TDataRow row;
                const TField* priority = query.FindField("Prioridad");
                row.Priority = priority != nullptr && !priority->IsNull() ? priority->AsInteger() : 1;
                const TField* days = query.FindField("Dias");
                if (days != nullptr && !days->IsNull()) row.Days = days->AsInteger();
                const TField* active = query.FindField("FActivo");
                row.Active = active != nullptr && !active->IsNull() && active->AsBoolean();
                const TField* state = query.FindField("Estado");
                // A missing state becomes -1, which has no colour in DataGridCellColour. State 0
                // would turn the cell purple.
                row.State = state != nullptr && !state->IsNull() ? state->AsInteger() : -1;
                // Computed for the task description alone, the one cell that uses it, so the other
                // cells are spared the call.
                if (!alarms && column == 5) row.DeadlineColour = module_.TaskDeadlineColor(query);
                const auto colour = DataGridCellColour(alarms, column, row);
                if (!colour) return {};
                // The colour has blue in the high byte, so the low byte is red: 0x0000FF becomes
                // QColor(255, 0, 0).
                return QColor(int(*colour & 0xFF), int((*colour >> 8) & 0xFF), int((*colour >> 16) & 0xFF));
            });
    }
    // Nine widths for the nine alarm columns and eight for the eight task columns.
    SetColumnWidths(GridAvisos, {60, 43, 145, 40, 40, 400, 123, 100, 200});
    SetColumnWidths(GridTareas, {60, 43, 145, 90, 40, 405, 100, 200});
    // The grids keep their own background under the splitter's colour.
    for (TDBGrid* grid : {GridAvisos, GridTareas})
        grid->setStyleSheet(QStringLiteral("QTableView { background-color: #D0D5D2; }"));
    Splitter->addWidget(GridAvisos);
    Splitter->addWidget(GridTareas);
    Pages[pgData]->layout()->addWidget(Splitter);
    for (TDBGrid* grid : {GridAvisos, GridTareas}) {
        grid->installEventFilter(this);
        const bool alarms = grid == GridAvisos;
        TControlEvents& events = TControlEvents::Of(grid);
        events.PopupMenu = alarms ? PopupAvisos : PopupTareas;
        // A right click names its grid and its origin before the menu shows, so the commands fit
        // this grid even if the other one was used last.
        events.OnContextPopup = [this, alarms] {
            focusedGrid_ = alarms ? 1 : 2;
            menuOrigin_ = kMenuFromDataGrid;
        };
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, alarms] {
            // Triggering a disabled action does nothing, so the grid is noted and the actions are
            // updated before the edit command is triggered.
            focusedGrid_ = alarms ? 1 : 2;
            UpdateActions();
            (alarms ? AccEditarAviso : AccEditarTarea)->trigger();
        });
    }
}

void TFormCalendarioVesora::BuildQuarterStrip() {
    PanelCalTrimestre = new QWidget(this);
    PanelCalTrimestre->setObjectName("PanelCalTrimestre");
    PanelCalTrimestre->setFixedWidth(240);
    auto* layout = new QVBoxLayout(PanelCalTrimestre);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QToolBar(PanelCalTrimestre);
    tools->setObjectName("ToolBar1");
    cbAnioTrimestre = new QComboBox(tools);
    cbAnioTrimestre->setObjectName("cbAnioTrimestre");
    cbAnioTrimestre->setToolTip(QStringLiteral("Año del calendario trimestral"));
    for (int year = kFirstYear; year <= kLastYear; ++year)
        cbAnioTrimestre->addItem(QString::number(year));
    cbAnioTrimestre->setCurrentIndex(YearOf(Today()) - kFirstYear);
    tools->addWidget(cbAnioTrimestre);
    tools->addSeparator();
    tools->addActions({AccMesAnterior, AccMesCentro, AccMesSiguiente});
    layout->addWidget(tools);
    connect(cbAnioTrimestre, &QComboBox::activated, this, [this] { QuarterYearClick(); });
    auto* months = new QWidget(PanelCalTrimestre);
    months->setObjectName("PanelCalMensual");
    layout->addWidget(months, 1);
    for (int n = 0; n < 3; ++n) {
        auto* panel = new QWidget(months);
        panel->setObjectName(QString("PanelMesCal%1").arg(n + 1));
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        panelLayout->setSpacing(0);
        PanelMesNombre[n] = new QLabel(panel);
        PanelMesNombre[n]->setObjectName(QString("PanelMesNombre%1").arg(n + 1));
        PanelMesNombre[n]->setFixedHeight(18);
        PanelMesNombre[n]->setAlignment(Qt::AlignCenter);
        CalMes[n] = new tCalendario2000(panel);
        CalMes[n]->setObjectName(QString("CalMes%1").arg(n + 1));
        panelLayout->addWidget(PanelMesNombre[n]);
        panelLayout->addWidget(CalMes[n], 1);
        // The filter notes a mouse press on the calendar. CalendarChanged needs that note to tell
        // a click from a date set by code.
        CalMes[n]->installEventFilter(this);
        // Called whenever the calendar's date changes, so RefreshMonthCalendars takes it off while
        // it sets dates itself.
        CalMes[n]->OnChange = [this](tCalendario2000* calendar) { CalendarChanged(calendar); };
        CalMes[n]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(CalMes[n], &QWidget::customContextMenuRequested, this, [this, n](const QPoint& at) {
            int column = 0, row = 0;
            const int day =
                CalMes[n]->MouseToCell(at, column, row) ? CalMes[n]->Model().DayAt(column, row) : 0;
            PopupCalPopup(CalMes[n], day);
            PopupCal->popup(CalMes[n]->mapToGlobal(at));
        });
    }
    // This container has no layout. Its resize event, seen by the filter, places the three month
    // panels by hand.
    months->installEventFilter(this);
    for (tCalendario2000* calendar : CalMes)
        if (calendar != nullptr) calendar->SetColorFontFiesta(Qt::red);
    for (tCalendario2000* calendar : CalAnual) {
        calendar->SetColorFontFiesta(Qt::red);
        // The year calendars are set to the first of their month just to show it, so that day must
        // not look selected.
        calendar->SetfMarcarDiaSelec(false);
    }
}

// --- State, showing and closing ------------------------------------------------------------------------

int TFormCalendarioVesora::Selector() const {
    // An empty combo reports -1, which is read as 0, both kinds.
    return std::max(0, cbQueDatos->currentIndex());
}

int TFormCalendarioVesora::CurrentPage() const {
    return PageControl->currentIndex();
}

int TFormCalendarioVesora::ViewYear() const {
    // Reads the year back from the combo index; with no selection it gives kFirstYear.
    return kFirstYear + std::max(0, cbAnio->currentIndex());
}

TFormEditarAlarma& TFormCalendarioVesora::AlarmEditor() {
    // Created at first use and kept for the life of the window, so later commands reuse the same
    // editor.
    if (!alarmEditor_) alarmEditor_ = std::make_unique<TFormEditarAlarma>(module_, services_.Sound, this);
    return *alarmEditor_;
}

TFormEditarObjetivo& TFormCalendarioVesora::TaskEditor() {
    // Created at first use as well. Find and Locate test the pointer itself to learn whether the
    // editor is showing, without creating one.
    if (!taskEditor_) taskEditor_ = std::make_unique<TFormEditarObjetivo>(module_, this);
    return *taskEditor_;
}

TPlannerPage* TFormCalendarioVesora::Planner(int page) const {
    // Gives nullptr for the today, year and data pages, and for a planner page whose slot was not
    // filled.
    return page >= pgDay && page <= pgMonth ? planners_[page - 1].get() : nullptr;
}

void TFormCalendarioVesora::showEvent(QShowEvent* event) {
    // The base's grid support opens the Today list's table as the window
    // first shows: its statement must be there by then.
    if (!shownOnce_ && !today_.Active()) {
        const TOptionRecord& options = Comun::Options();
        // The day is stored with the statement, so RebuildTodayTable can recognise this list as
        // current and skip a second read.
        todayListDay_ = Today();
        dynamic_cast<UtilVdb::TSqlDataSet&>(today_).SetSqlLines(TodaySqlLines(
            Selector(), todayListDay_, options.seDiasAntCalHoy.Get(), options.seDiasDespuesCalHoy.Get()));
    }
    {
        // A second show during the same opening, before the event loop has run, keeps the look
        // already applied: ApplyAppearance returns at once while this is set.
        lookStands_ = shownOnce_ && opening_;
        TAtExit taken([this] { lookStands_ = false; });
        tFormMdi::showEvent(event);
    }
    module_.ReloadPlannersOnRefresh = true;
    calendarClicked_ = false;
    if (!shownOnce_) {
        // Set before FirstShow, so another show event cannot start it twice and the selector's
        // signal begins to count.
        shownOnce_ = true;
        firstShowing_ = true;
        opening_ = true;
        // A zero timer fires when control returns to the event loop, which marks the end of the
        // opening.
        QTimer::singleShot(0, this, [this] { opening_ = false; });
        TAtExit shown([this] { firstShowing_ = false; });
        FirstShow();
    }
}

void TFormCalendarioVesora::FirstShow() {
    // The marks are computed once, forced, when the start state is known.
    marksHeld_ = true;
    // The guard runs at the end of the method, after an error too, so the window ends up ready on
    // a page. ready_ is set before ShowStartPage because UpdateActions returns at once without it.
    TAtExit startPage([this] {
        marksHeld_ = false;
        ready_ = true;
        ShowStartPage();
    });
    try {
        // The planners start on today; the selected date is today plus the
        // days-ahead option.
        for (auto& planner : planners_)
            if (planner) planner->GoToToday();
        cbAnio->setCurrentIndex(YearOf(Today()) - kFirstYear);
        YearComboClick();
        const TOptionRecord& options = Comun::Options();
        // An option of 3 selects the day three days from now, while the planners stay on today.
        SetSelectedDate(Today() + options.seDiasAdelantoCal.Get());
        for (auto& planner : planners_)
            if (planner) planner->SetItemSourceActive(false);
        // SaveState writes 255 together with the stored state, so any other value means there is
        // nothing to restore.
        const bool remembered = options.chbParamVentanas && options.CalendarSaved.Get() == 255;
        int selector = 0;
        if (remembered) {
            AccCalTrimestre->setChecked(options.CalendarQuarterView);
            const int height = options.CalendarAlarmsGridHeight.Get();
            if (height > 0) {
                // Restores the height of the alarms grid. Clearing splitOnResize_ lets one resize
                // pass without splitting the page again, which would undo the restored height.
                Splitter->setSizes({height, std::max(kSplitterMinimum, Splitter->height() - height)});
                splitOnResize_ = false;
            }
            const int modeOption = options.rgModoDatosCal.Get();
            // Option 0 means the selected day, 1 up to that day, and 2 the mode saved at the last
            // close.
            dataMode_ =
                modeOption == 2 ? (options.CalendarDataMode.Get() == 0 ? 0 : 1) : (modeOption == 0 ? 0 : 1);
            const int saved = options.cbQueDatos.Get();
            // A saved index is used if the combo has such an item; otherwise both kinds are shown.
            selector = saved < 253 && saved < cbQueDatos->count() ? saved : 0;
            if (cbQueDatos->itemText(selector).trimmed().isEmpty()) selector = 0;
        } else {
            AccCalTrimestre->setChecked(true);
            dataMode_ = 1;
        }
        PanelCalTrimestre->setVisible(AccCalTrimestre->isChecked());
        (dataMode_ == 0 ? AccDatosDelDia : AccDatosHastaDia)->setChecked(true);
        {
            // The signal is blocked because SelectorClick is called below, once the data mode is
            // known. Without it the selector would be applied twice.
            const QSignalBlocker block(cbQueDatos);
            cbQueDatos->setCurrentIndex(selector);
        }
        SetDataMode(dataMode_);
        SelectorClick();
        // The hold is lifted just before the forced run, which then fills both views for the final
        // date, year and selector.
        marksHeld_ = false;
        Asignar_Hints_Calendario(2, true);
        UpdateActions();
        ApplyAppearance();
        // The scroll handler is attached at this late point, so the steps above do not trigger it.
        // The copy in todayScroll_ records that this window attached it.
        todayScroll_ = [this](TDataSet*) { TodayAfterScroll(); };
        today_.AfterScroll = todayScroll_;
        // Opening on the Today page builds the list as the page shows.
        if (StartPage() != pgToday) RebuildTodayTable();
        tbPrincipal->setFocus();
    } catch (...) {
        // A failure is reported and the method ends normally; the guard then still shows the start
        // page.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

int TFormCalendarioVesora::StartPage() const {
    const TOptionRecord& options = Comun::Options();
    int page = pgToday;
    if (options.chbParamVentanas && options.CalendarSaved.Get() == 255) {
        page = options.rgCalendarioIni.Get();
        // Value 6 stands for the page that was open at the last close; 0 to 5 name a page
        // directly. Anything else, or no saved state, gives the Today page.
        if (page == 6) page = options.CalendarPage.Get();
        if (page < 0 || page > 5) page = pgToday;
    }
    return page;
}

void TFormCalendarioVesora::ShowStartPage() { ShowPage(StartPage()); }

void TFormCalendarioVesora::ShowPage(int page) {
    // Pointers to members let one static table serve each window object.
    static QAction* TFormCalendarioVesora::*const actions[] = {
        &TFormCalendarioVesora::AccHoy, &TFormCalendarioVesora::AccDia,  &TFormCalendarioVesora::AccSemana,
        &TFormCalendarioVesora::AccMes, &TFormCalendarioVesora::AccAnio, &TFormCalendarioVesora::AccDatos};
    // Going through the action also checks its button and runs PageControlChange. Another number
    // changes no page and just updates the actions.
    if (page >= 0 && page <= 5) (this->*actions[page])->trigger();
    UpdateActions();
}

void TFormCalendarioVesora::PageControlChange() {
    // The list is rebuilt first because it sets the current row and kind. The filters come next,
    // put on for the data page and taken off for the others, and then the planner, which rereads
    // its table once the window is ready.
    if (CurrentPage() == pgToday) RebuildTodayTable();
    ApplyDataPageFilters();
    RefreshActivePlanner(ready_);
    UpdateActions();
}

// Stores what FirstShow and StartPage read back. The casts fit the widths of the option fields:
// pages run from 0 to 5 and the grid height goes into 16 bits.
void TFormCalendarioVesora::SaveState() {
    TOptionRecord& options = Comun::Options();
    options.CalendarSaved = 255;
    options.CalendarPage = static_cast<std::uint8_t>(CurrentPage());
    options.CalendarDataMode = static_cast<std::uint8_t>(dataMode_);
    options.cbQueDatos = static_cast<std::uint8_t>(Selector());
    options.CalendarAlarmsGridHeight = static_cast<std::uint16_t>(GridAvisos->height());
    options.CalendarQuarterView = AccCalTrimestre->isChecked();
}

void TFormCalendarioVesora::closeEvent(QCloseEvent* event) {
    // A window that closes before it is ready saves nothing, so the stored state is not
    // overwritten with values that were not yet restored.
    if (ready_) {
        try {
            SaveState();
            // The handler comes off before the datasets close, so closing cannot call it.
            if (today_.AfterScroll && todayScroll_) today_.AfterScroll = nullptr;
            todayScroll_ = nullptr;
            calendar_.Close();
            today_.Close();
        } catch (...) {
        }
    }
    tFormMdi::closeEvent(event);
}

void TFormCalendarioVesora::resizeEvent(QResizeEvent* event) {
    tFormMdi::resizeEvent(event);
    LayoutQuarterStrip();
    // The flag skips a single split, the one after a restored height, and is then set again so
    // that later resizes share out the space.
    if (splitOnResize_)
        SplitDataPage();
    else
        splitOnResize_ = true;
}

bool TFormCalendarioVesora::eventFilter(QObject* watched, QEvent* event) {
    // Just notes the press. The date change that may follow arrives through OnChange and uses the
    // note up.
    if (event->type() == QEvent::MouseButtonPress) {
        for (tCalendario2000* calendar : CalMes)
            if (watched == calendar) calendarClicked_ = true;
    }
    if (event->type() == QEvent::FocusIn) {
        if (watched == GridAvisos || watched == GridTareas) {
            // The grid is remembered when focus moves on to a toolbar or menu; nothing here resets
            // it, so commands still know which grid was last used.
            focusedGrid_ = watched == GridAvisos ? 1 : 2;
            UpdateActions();
        }
    }
    if (event->type() == QEvent::Resize) {
        if (watched == ScrollBox || watched == ScrollBox->viewport()) LayoutYearView();
        // The grandparent of a strip calendar is the container of the three panels: calendar,
        // panel, container.
        if (watched == CalMes[0]->parentWidget()->parentWidget()) LayoutQuarterStrip();
    }
    return tFormMdi::eventFilter(watched, event);
}

bool TFormCalendarioVesora::event(QEvent* event) {
    if (event->type() == TAppMessage::EventType()) {
        auto& message = *static_cast<TAppMessage*>(event);
        switch (message.Number()) {
            case WM::kApplyAppearance:
                ApplyAppearance();
                message.Handled = true;
                return true;
            case WM::kRefreshCalendar:
                // Skipped while either query is in an edit or insert. The Today list below does
                // not depend on that test.
                if (Browsing(alarms_) && Browsing(tasks_)) {
                    Asignar_Hints_Calendario(1, true);
                    RepaintMonthCalendars();
                    // Works once: clearing the flag skips the planner reload of one refresh
                    // message, and that same message sets it again.
                    if (module_.ReloadPlannersOnRefresh)
                        RefreshActivePlanner(true);
                    else
                        module_.ReloadPlannersOnRefresh = true;
                }
                if (CurrentPage() == pgToday) RebuildTodayTable();
                message.Handled = true;
                return true;
            case WM::kRebuildCalendar:
                // Kind 0 redoes the holidays and leaves the alarm and task lines as they are.
                Asignar_Hints_Calendario(0, true);
                RepaintMonthCalendars();
                message.Handled = true;
                return true;
            default:
                break;
        }
    }
    return tFormMdi::event(event);
}

void TFormCalendarioVesora::ApplyAppearance() {
    // Set by showEvent for a repeated show within one opening, when the look has just been
    // applied.
    if (lookStands_) return;
    tFormMdi::ApplyAppearance();
    const TOptionRecord& options = Comun::Options();
    QFont font = tbPrincipal->font();
    font.setBold(options.chbGridsBold);
    tbPrincipal->setFont(font);
    cxLblTitulo->setText(Q(" Gestion de Vesora     " +
                           UtilSistema::FormatDateWithWeekday(options.chbSemanasEnFechas, Today())));
    ShowDataPeriodInfo();
    // A year combo holding a year shows it in the information colour; the
    // period labels read as the highlighted texts of the grids.
    for (QComboBox* combo : {cbAnio, cbAnioTrimestre}) {
        QPalette palette = combo->palette();
        // An empty combo falls back to the application's own base colour, so the information
        // colour marks a chosen year.
        const QColor base = !combo->currentText().isEmpty()
                                ? ui::ColorValueToQColor(options.edColorControlesInfo)
                                : QApplication::palette(combo).color(QPalette::Base);
        palette.setColor(QPalette::Button, base);
        palette.setColor(QPalette::Base, base);
        combo->setPalette(palette);
    }
    for (QLabel* label : {LblInfoDatos, LblInfoAnio}) {
        QFont font = label->font();
        font.setBold(options.chbGridsBold);
        label->setFont(font);
        UtilSistema::SetFontBoldAndColor(label, false, options.edColorTextoResaltado);
    }
    for (auto& planner : planners_)
        if (planner) planner->ApplyAppearance();
    // Before the window is ready the start-up code loads the planner and the list itself, so they
    // are not read here as well.
    if (ready_) RefreshActivePlanner(true);
    if (CurrentPage() == pgToday && ready_) RebuildTodayTable();
}

// --- Selected date, data selector and planners ---------------------------------------------------------

void TFormCalendarioVesora::SetSelectedDate(TDateTime date) {
    // Stored without a time, so filters and comparisons can use it as a whole day.
    selectedDate_ = std::floor(date);
    const TDateTime today = Today();
    AccMesCentro->setEnabled(!(YearOf(date) == YearOf(today) && MonthOf(date) == MonthOf(today)));
    // setCurrentIndex does not emit activated, so QuarterYearClick is not called back from here.
    cbAnioTrimestre->setCurrentIndex(YearOf(date) - kFirstYear);
    // A hidden window skips the redraw; the marks would be skipped as well.
    if (isVisible()) RefreshMonthCalendars();
}

void TFormCalendarioVesora::SelectorClick() {
    // Only the planner pages read the calendar query, and a planner page
    // reads it again as it shows (RefreshActivePlanner): a closed query
    // stays closed until then, so that the Today, year and data pages never
    // wait for it and a planner start page reads it once.
    module_.RebuildCalendarQuery(calendar_, Selector());
    // During start-up just the statement is set. FirstShow does the marking itself and the start
    // page loads the rest.
    if (!ready_) return;
    if (CurrentPage() == pgToday) RebuildTodayTable();
    RefreshActivePlanner(true);
    ApplyDataPageFilters();
    // The selector affects alarm and task lines and no holidays, hence kind 1. It is forced
    // because the month and year have not changed, so PlanMarks would otherwise find nothing to
    // do.
    Asignar_Hints_Calendario(1, true);
    RepaintMonthCalendars();
}

void TFormCalendarioVesora::RefreshActivePlanner(bool reload) {
    const int page = CurrentPage();
    TPlannerPage* active = Planner(page);
    // The selected key is read first, since detaching the source and reloading the table would
    // lose it.
    const int key = active != nullptr ? active->SelectedKey() : 0;
    // Each planner is detached and just the visible one is attached again, so hidden planners do
    // not follow the reload.
    for (auto& planner : planners_)
        if (planner) planner->SetItemSourceActive(false);
    if (active == nullptr) return;
    if (reload) ReloadCalendarTable(key);
    active->RefreshView();
    ActivatePlannerSource(*active, key);
}

void TFormCalendarioVesora::ReloadCalendarTable(int key) {
    // The guard redraws the planner even when reopening fails, so it does not go on showing rows
    // of the closed table.
    TAtExit refresh([this] {
        if (TPlannerPage* active = Planner(CurrentPage())) active->RefreshView();
    });
    calendar_.Close();
    calendar_.Open();
    // The test is for non-zero and not for positive, because alarm rows have negative keys while
    // both kinds are listed.
    if (key != 0) calendar_.Locate("IdRegistro", Variant(key), {});
}

void TFormCalendarioVesora::ActivatePlannerSource(TPlannerPage& planner, int key) {
    // The scroll handler is set aside while the source is attached and the item selected, so these
    // moves do not count as the user's. The guard puts it back, also after an error.
    const TDataSetNotifyEvent scroll = calendar_.AfterScroll;
    calendar_.AfterScroll = nullptr;
    TAtExit restore([&] { calendar_.AfterScroll = scroll; });
    planner.SetItemSourceActive(true);
    if (key != 0) planner.SelectItem(key);
}

void TFormCalendarioVesora::SelectCurrentRecordInPlanner(bool navigate) {
    if (currentKind_ != rkAlarm && currentKind_ != rkTask) return;
    TDateTime date = 0;
    int key = 0;
    if (currentKind_ == rkAlarm && alarms_.Active() && !alarms_.IsEmpty()) {
        date = alarms_.FieldByName("FechaIniActual")->AsDateTime();
        key = alarms_.FieldByName("IdRegistro")->AsInteger();
        // With both kinds in the calendar table, alarm 12 is stored as -12. With alarms alone the
        // key keeps its sign.
        if (Selector() == dsBoth) key = -key;
    } else {
        if (!tasks_.Active() || tasks_.IsEmpty()) return;
        date = tasks_.FieldByName("FechaIniActual")->AsDateTime();
        key = tasks_.FieldByName("IdRegistro")->AsInteger();
    }
    TPlannerPage* planner = Planner(CurrentPage());
    // A record without a date, or a page without a planner, has nothing to select.
    if (date <= 0 || planner == nullptr) return;
    // The planner is moved to the date first, so that the item is within the days shown when it is
    // selected.
    if (navigate) planner->GoToDate(date);
    planner->SelectItem(key);
}

void TFormCalendarioVesora::ShowDate(TDateTime date) {
    // The sources are detached before the planners move, so changing three of them does not reload
    // items three times. The guard in the block below attaches and reloads the visible one, even
    // when a move fails.
    for (auto& planner : planners_)
        if (planner) planner->SetItemSourceActive(false);
    {
        TAtExit refresh([this] { RefreshActivePlanner(ready_); });
        for (auto& planner : planners_)
            if (planner) planner->GoToDate(date);
    }
    // The year view follows the date as well; YearComboClick has to be called because setting the
    // index does not do it.
    cbAnio->setCurrentIndex(YearOf(date) - kFirstYear);
    YearComboClick();
    SetSelectedDate(date);
}

// --- Actions ---------------------------------------------------------------------------------------

void TFormCalendarioVesora::UpdateActions() {
    // Before the start state is known the inputs are incomplete, so the actions stay as
    // BuildActions left them.
    if (!ready_) return;
    TActionInputs in;
    in.Page = CurrentPage();
    in.AlarmsExist = alarms_.Active() && !alarms_.IsEmpty();
    in.TasksExist = tasks_.Active() && !tasks_.IsEmpty();
    // Without a row TodayRegistro keeps its -1, which is neither an alarm nor a task.
    if (today_.Active() && !today_.IsEmpty()) in.TodayRegistro = today_.FieldByName("Registro")->AsInteger();
    if (TPlannerPage* planner = Planner(in.Page)) in.PlannerItem = planner->SelectedKind();
    in.FocusedGrid = focusedGrid_;
    // A window without this service may add records. The numbers are the modules: 3 for alarms, 4
    // for tasks.
    in.MainNewAlarm = !services_.NewRecordEnabled || services_.NewRecordEnabled(3);
    in.MainNewTask = !services_.NewRecordEnabled || services_.NewRecordEnabled(4);
    // The present state of the occurrence actions is fed back in, so they survive an update while
    // their record stays current and go off when it does not.
    in.Occurrences = {AccEditarAvisoRecurrente->isEnabled(), AccEliminarAvisoRecurrente->isEnabled(),
                      AccEditarTareaRecurrente->isEnabled(), AccEliminarTareaRecurrente->isEnabled()};
    // The search window exists after the first search; before that there is no text to repeat.
    in.FindTextNotEmpty = finder_ && !finder_->cbTextoBuscado->currentText().isEmpty();
    in.StripToggleChecked = AccCalTrimestre->isChecked();
    const TActionStates out = ComputeActions(in);
    currentKind_ = out.CurrentKind;
    // The record the common linked-contact commands act on.
    TDataSet* linked = nullptr;
    // On the Today page the contact is read from the alarm or task query, on a planner page from
    // the calendar table. The year and data pages leave it null, and PrepareItemMenu sets it when
    // a record's menu opens.
    if (in.Page == pgToday && currentKind_ != rkNone) linked = currentKind_ == rkAlarm ? &alarms_ : &tasks_;
    if (in.Page >= pgDay && in.Page <= pgMonth && currentKind_ != rkNone) linked = &calendar_;
    Comun::Globals().CalendarCurrentDataSet = linked;
    PanelCalTrimestre->setVisible(out.StripVisible);
    AccCalTrimestre->setEnabled(out.StripToggleEnabled);
    AccDatosDelDia->setEnabled(out.DataModesEnabled);
    AccDatosHastaDia->setEnabled(out.DataModesEnabled);
    OpcDatos->menuAction()->setEnabled(out.DataModesEnabled);
    const std::array<QAction*, 5> alarmActions{AccVerAvisos, AccEditarAviso, AccCrearAviso, AccCopiarAviso,
                                               AccEliminarAviso};
    const std::array<QAction*, 5> taskActions{AccVerTareas, AccEditarTarea, AccCrearTarea, AccCopiarTarea,
                                              AccEliminarTarea};
    // Both lists follow the order of TActionStates: view, edit, add, copy, delete.
    for (int i = 0; i < 5; ++i) {
        alarmActions[i]->setEnabled(out.Alarm[i]);
        taskActions[i]->setEnabled(out.Task[i]);
    }
    AccEditarAvisoRecurrente->setEnabled(out.Occurrences[0]);
    AccEliminarAvisoRecurrente->setEnabled(out.Occurrences[1]);
    AccEditarTareaRecurrente->setEnabled(out.Occurrences[2]);
    AccEliminarTareaRecurrente->setEnabled(out.Occurrences[3]);
    // The report needs records and also a service that can run it.
    AccInformes->setEnabled(out.Reports && static_cast<bool>(services_.RunCalendarReport));
    AccBuscar->setEnabled(true);
    AccLocalizar->setEnabled(true);
    AccRepBuscar->setEnabled(out.RepeatFind);
    ApplyShortcuts(out.Shortcuts);
}

// The same five keys serve both kinds. Two enabled actions with one shortcut in a window are
// ambiguous to Qt and neither is triggered, so one set is cleared while the other is assigned.
// With no current kind both are cleared.
void TFormCalendarioVesora::ApplyShortcuts(int kind) {
    static const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_J), QKeySequence(Qt::Key_Return),
                                        QKeySequence(Qt::Key_Insert), QKeySequence(Qt::ALT | Qt::Key_Insert),
                                        QKeySequence(Qt::Key_Delete)};
    const std::array<QAction*, 5> alarmActions{AccVerAvisos, AccEditarAviso, AccCrearAviso, AccCopiarAviso,
                                               AccEliminarAviso};
    const std::array<QAction*, 5> taskActions{AccVerTareas, AccEditarTarea, AccCrearTarea, AccCopiarTarea,
                                              AccEliminarTarea};
    for (int i = 0; i < 5; ++i) {
        alarmActions[i]->setShortcut(kind == rkAlarm ? keys[i] : QKeySequence());
        taskActions[i]->setShortcut(kind == rkTask ? keys[i] : QKeySequence());
    }
}

// --- Today list -----------------------------------------------------------------------------------------

void TFormCalendarioVesora::RebuildTodayTable() {
    // A search in progress over the list keeps its rows.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const QString name = top->objectName();
        if (top->isVisible() && (name == "FormBuscarTexto" || name == "FormLocalizarRegistro")) return;
    }
    today_.DisableControls();
    // The handler is taken off for the rebuild, so closing and opening the list does not change
    // the current kind in between.
    const TDataSetNotifyEvent scroll = today_.AfterScroll;
    today_.AfterScroll = nullptr;
    // The key is negative for an alarm row, which lets it find the same row again in a list of
    // both kinds. 0 means there was no row.
    int remembered = 0;
    if (today_.Active() && !today_.IsEmpty()) remembered = today_.FieldByName("IdRegistro")->AsInteger();
    {
        // The guard serves the normal end, the early return below and a failure. It goes back to
        // the remembered row, or to the first one if that row has left the list.
        TAtExit restore([&] {
            today_.EnableControls();
            today_.AfterScroll = scroll;
            try {
                if (today_.Active() && !today_.IsEmpty()) {
                    if (remembered == 0 || !today_.Locate("IdRegistro", Variant(remembered), {}))
                        today_.First();
                }
            } catch (...) {
            }
            // Called directly as well, so the current kind is right when the cursor did not move
            // or the list came back empty.
            if (scroll) scroll(&today_);
        });
        const TOptionRecord& options = Comun::Options();
        const TDateTime day = Today();
        const std::vector<std::string> lines =
            TodaySqlLines(Selector(), day, options.seDiasAntCalHoy.Get(), options.seDiasDespuesCalHoy.Get());
        auto& statement = dynamic_cast<UtilVdb::TSqlDataSet&>(today_);
        // The list the grid opened as the window first showed is the one
        // this statement would give again within the same opening.
        if (firstShowing_ && today_.Active() && todayListDay_ == day && statement.SqlLines() == lines) return;
        // The list is closed before its statement changes. todayListDay_ is set with it, because
        // the grouping handlers measure each date from that day.
        today_.Close();
        todayListDay_ = day;
        statement.SetSqlLines(lines);
        today_.Open();
    }
}

void TFormCalendarioVesora::TodayAfterScroll() {
    if (!ready_) return;
    if (!today_.Active() || today_.IsEmpty()) {
        // An empty list has no current record. The actions are updated when there was one before,
        // not at each call.
        if (currentKind_ != rkNone) {
            currentKind_ = rkNone;
            UpdateActions();
        }
        return;
    }
    const int registro = today_.FieldByName("Registro")->AsInteger();
    // Alarms are listed with negated keys, so the absolute value is the key in their own table.
    const int id = std::abs(today_.FieldByName("IdRegistro")->AsInteger());
    TDataSet& target = registro == 0 ? alarms_ : tasks_;
    // The matching query is moved to the same record, since the record commands work on alarms_
    // and tasks_ and not on the list.
    if (target.Active()) target.Locate("IdRegistro", Variant(id), {});
    const int kind = registro == 0 ? rkAlarm : rkTask;
    // Moving between rows of one kind leaves the enabled actions as they are, so the update runs
    // on a change of kind.
    if (currentKind_ != kind) {
        currentKind_ = kind;
        UpdateActions();
    }
}

// --- Month calendars ------------------------------------------------------------------------------------

void TFormCalendarioVesora::RefreshMonthCalendars() {
    const TDateTime today = Today();
    // Months are added to the first of the month, a day that exists in each month, so the strip
    // cannot skip a short one.
    const TDateTime first = EncodeDate(YearOf(selectedDate_), MonthOf(selectedDate_), 1);
    auto colour = [](QLabel* label, bool current) {
        label->setStyleSheet(
            current ? QStringLiteral("background-color: #316AC5; color: white; font-weight: bold;")
                    : QStringLiteral("background-color: #D8E4F8; color: blue; font-weight: bold;"));
    };
    for (int n = 0; n < 3; ++n) {
        const TDateTime x = UtilSistema::AddMonths(n - 1, first);
        PanelMesNombre[n]->setText(
            Q(UtilSistema::GetMonthName(MonthOf(x), true) + " " + std::to_string(YearOf(x))));
        colour(PanelMesNombre[n], YearOf(x) == YearOf(today) && MonthOf(x) == MonthOf(today));
        const bool selectedHere = MonthOf(x) == MonthOf(selectedDate_) && YearOf(x) == YearOf(selectedDate_);
        // The handler is removed while the date is set from code and put back afterwards, so
        // CalendarChanged is not called for it.
        const auto change = std::exchange(CalMes[n]->OnChange, nullptr);
        CalMes[n]->SetCalendarDate(AsDate(selectedHere ? selectedDate_ : x));
        // The calendar that contains the selected date marks it. The two neighbours are set to
        // their first day, which must not look like a selection.
        CalMes[n]->SetfMarcarDiaSelec(selectedHere);
        CalMes[n]->OnChange = change;
        CalMes[n]->update();
    }
    const int year = ViewYear();
    for (int n = 0; n < 12; ++n) {
        PanelMes[n]->setText(Q(UtilSistema::GetMonthName(n + 1, true) + " " + std::to_string(year)));
        colour(PanelMes[n], year == YearOf(today) && n + 1 == MonthOf(today));
        CalAnual[n]->SetCalendarDate(AsDate(EncodeDate(year, n + 1, 1)));
    }
    // Not forced: moving within the same month and year finds both views covered and reads no
    // table.
    Asignar_Hints_Calendario(2, false);
}

void TFormCalendarioVesora::RepaintMonthCalendars() {
    for (tCalendario2000* calendar : CalMes)
        calendar->update();
    for (tCalendario2000* calendar : CalAnual)
        calendar->update();
}

void TFormCalendarioVesora::Asignar_Hints_Calendario(int kind, bool force) {
    // A skipped call leaves the last marked year and month unchanged, so a later call still sees
    // what has to be done.
    if (!isVisible() || marksHeld_) return;
    TMarksRequest request;
    request.Selected = selectedDate_;
    request.ViewYear = ViewYear();
    request.Kind = kind;
    request.Force = force;
    request.Selector = Selector();
    request.LastYear = lastMarkedYear_;
    request.LastMonth = lastMarkedMonth_;
    request.WeekNumbers = Comun::Options().chbSemanasEnFechas;
    TMarkTargets targets;
    // The marks go to the models of the controls and show up with the repaint below.
    for (int n = 0; n < 3; ++n)
        targets.Quarter[n] = &CalMes[n]->Model();
    for (int n = 0; n < 12; ++n)
        targets.Year[n] = &CalAnual[n]->Model();
    const TMarksResult result =
        AssignMarks(request, {markAlarms_, markTasks_, &holidays_}, targets,
                    [](const std::string& line) { Excepciones::ExcepcionGlobal().WriteErrorLog(line); });
    // Kept for the next unforced call, which compares them with the date and year it is asked for.
    lastMarkedYear_ = result.LastYear;
    lastMarkedMonth_ = result.LastMonth;
    RepaintMonthCalendars();
}

void TFormCalendarioVesora::CalendarChanged(tCalendario2000* calendar) {
    if (!calendarClicked_) return;
    // The note is used up before ShowDate, which sets calendar dates again, so one click leads to
    // one move.
    calendarClicked_ = false;
    const ui::Date date = calendar->CalendarDate();
    ShowDate(EncodeDate(int(date.year()), unsigned(date.month()), unsigned(date.day())));
    // Comes after ShowDate has stored the new date, because the filters are built from
    // selectedDate_.
    ApplyDataPageFilters();
}

void TFormCalendarioVesora::QuarterYearClick() {
    if (!isVisible()) return;
    const int year = kFirstYear + cbAnioTrimestre->currentIndex();
    // Keeps day and month in the chosen year; 29 February becomes the 28th in a common year.
    SetSelectedDate(InYearMonth(year, MonthOf(selectedDate_), DayOf(selectedDate_)));
    RefreshMonthCalendars();
}

void TFormCalendarioVesora::YearComboClick() {
    const int year = ViewYear();
    const int current = YearOf(Today());
    // The distance is signed: two years ahead gives 2, last year gives -1.
    LblInfoAnio->setText(Q("  " + UtilSistema::CapitalizeFirst("année") + " " + std::to_string(year) + " (" +
                           UtilSistema::FormatRelativePeriod(year - current, UtilSistema::puYears) + ")"));
    AccAnioCentro->setEnabled(year != current);
    if (isVisible()) RefreshMonthCalendars();
}

void TFormCalendarioVesora::LayoutQuarterStrip() {
    // A hidden strip is not laid out. Showing it again or resizing the window calls this once
    // more.
    if (!PanelCalTrimestre->isVisible()) return;
    QWidget* months = CalMes[0]->parentWidget()->parentWidget();
    const auto bands = QuarterStripLayout(months->height());
    // The panels overlap and are placed by geometry, which a box layout would not allow.
    for (int n = 0; n < 3; ++n)
        CalMes[n]->parentWidget()->setGeometry(0, bands[n].Top, months->width(), bands[n].Height);
}

void TFormCalendarioVesora::LayoutYearView() {
    // Scrolled back to the top first, so the contents are resized from a known position.
    ScrollBox->verticalScrollBar()->setValue(0);
    const QSize client = ScrollBox->viewport()->size();
    const TYearLayout layout =
        YearViewLayout(client.width(), client.height(), ScrollBox->width(), ScrollBox->height());
    // Collects the far edges of the panels, which give the size of the contents when the view
    // scrolls.
    int bottom = 0;
    int right = 0;
    for (int n = 0; n < 12; ++n) {
        const TPanelRect& r = layout.Panels[n];
        PanelCal[n]->setGeometry(r.Left, r.Top, r.Width, r.Height);
        bottom = std::max(bottom, r.Top + r.Height);
        right = std::max(right, r.Left + r.Width);
    }
    // Without scrolling the contents take the viewport's height, so no bar appears. The width is
    // held to the viewport because the horizontal bar is switched off.
    ScrollContents->resize(std::min(right, client.width()), layout.Scrolls ? bottom : client.height());
}

// --- Data page ----------------------------------------------------------------------------------------

void TFormCalendarioVesora::SetDataMode(int mode) {
    // Any value other than 0 counts as "up to the day", so dataMode_ holds 0 or 1.
    dataMode_ = mode == 0 ? 0 : 1;
    (dataMode_ == 0 ? AccDatosDelDia : AccDatosHastaDia)->setChecked(true);
    ApplyDataPageFilters();
    const char* pattern = dataMode_ == 1 ? "|%1 jusqu'au jour sélectionné" : "|%1 depuis le jour sélectionné";
    GridAvisos->setToolTip(QString::fromUtf8(pattern).arg(QStringLiteral("Alarmes")));
    GridTareas->setToolTip(QString::fromUtf8(pattern).arg(QStringLiteral("Tâches")));
}

void TFormCalendarioVesora::ApplyDataPageFilters() {
    if (CurrentPage() == pgData) {
        // If a filter is already on, the current rows are noted before the new filter moves the
        // cursors. On entering the page no filter is on yet, and the rows noted on the page before
        // are used.
        if (alarms_.Filtered() || tasks_.Filtered()) {
            rememberedAlarm_ = CurrentId(alarms_);
            rememberedTask_ = CurrentId(tasks_);
        }
        FilterDataPageTasks(selectedDate_);
        FilterDataPageAlarms(selectedDate_);
        // Goes back to the noted records. One that the new filter hides is not found, and 0 means
        // there was none.
        if (rememberedAlarm_ > 0) alarms_.Locate("IdRegistro", Variant(rememberedAlarm_), {});
        if (rememberedTask_ > 0) tasks_.Locate("IdRegistro", Variant(rememberedTask_), {});
    } else {
        // Noted before the filters are removed, so that a return to the data page can find the
        // same records.
        rememberedAlarm_ = CurrentId(alarms_);
        rememberedTask_ = CurrentId(tasks_);
        alarms_.SetFiltered(false);
        tasks_.SetFiltered(false);
    }
    UpdateActions();
    ShowDataPeriodInfo();
    if (isVisible()) RefreshMonthCalendars();
}

// The filter follows the selector, so with tasks alone selected this grid becomes empty. The
// filter text is set before filtering is switched on.
void TFormCalendarioVesora::FilterDataPageAlarms(TDateTime date) {
    alarms_.SetFilter(DataPageAlarmFilter(Selector(), dataMode_, date));
    alarms_.SetFiltered(true);
    UpdateActions();
}

void TFormCalendarioVesora::FilterDataPageTasks(TDateTime date) {
    tasks_.SetFilter(DataPageTaskFilter(Selector(), dataMode_, date));
    tasks_.SetFiltered(true);
    UpdateActions();
}

void TFormCalendarioVesora::ShowDataPeriodInfo() {
    LblInfoDatos->setText(Q("  " + GetDataPeriodText(dataMode_ == 1, selectedDate_, Today(),
                                                     Comun::Options().chbSemanasEnFechas)));
}

void TFormCalendarioVesora::SplitDataPage() {
    // The 4 is the border allowance. The tasks grid gets the rest of the splitter, but at least
    // the minimum.
    const int height =
        SplitDataPageHeight(Pages[pgData]->height(), Splitter->handleWidth(), 4, kSplitterMinimum);
    Splitter->setSizes({height, std::max(kSplitterMinimum, Splitter->height() - height)});
}

// Gives 0 for a closed or empty dataset and for a failed read, and callers take 0 as "no record".
// In today_ and calendar_ the key of an alarm can be negative.
int TFormCalendarioVesora::CurrentId(TDataSet& dataSet) const {
    try {
        if (!dataSet.Active() || dataSet.IsEmpty()) return 0;
        return dataSet.FieldByName("IdRegistro")->AsInteger();
    } catch (...) {
        return 0;
    }
}

// --- Record commands ----------------------------------------------------------------------------------

bool TFormCalendarioVesora::Minimised() const {
    // Commands are ignored while the containing window is minimised, since an editor would open
    // over nothing visible.
    const QWidget* main = window();
    return main != nullptr && main->isMinimized();
}

bool TFormCalendarioVesora::HasRecords(TDataSet& dataSet) {
    return UtilSistema::HasRecords(&dataSet);
}

void TFormCalendarioVesora::BeforeAlarmCommand() {
    // On the Today page the list is what the user sees, so alarms_ is moved to its row before the
    // key is noted.
    if (CurrentPage() == pgToday) TodayAfterScroll();
    alarmBefore_ = CurrentId(alarms_);
}

void TFormCalendarioVesora::BeforeTaskCommand() {
    // An active QryTareas shows that the tasks are open elsewhere too. AfterTaskCommand then tells
    // the main window to refresh them.
    tasksWindowOpen_ = module_.Dataset("QryTareas").Active();
    if (CurrentPage() == pgToday) TodayAfterScroll();
    taskBefore_ = CurrentId(tasks_);
}

void TFormCalendarioVesora::AfterAlarmCommand() {
    // The editor may have left the query on another record, so the key is read again before
    // Refresh can move the cursor.
    const int a = CurrentId(alarms_);
    if (Browsing(alarms_)) alarms_.Refresh();
    UpdateActions();
    // A noted key of 0 means a record was added; an equal key means the same one was edited. Any
    // other key, as after a deletion, leaves the planner's selection alone.
    if (alarmBefore_ == 0 || alarmBefore_ == a) {
        const bool found =
            a != 0 && (CurrentId(alarms_) == a || alarms_.Locate("IdRegistro", Variant(a), {}));
        if (found) {
            currentKind_ = rkAlarm;
            // Tries first without moving the planner, so an edit that keeps the record in view
            // does not jump to another date.
            SelectCurrentRecordInPlanner(false);
            const int row = Selector() == dsBoth ? -a : a;
            // The calendar table is not on the record yet, so it is located there and the planner
            // moves to its date.
            if (CurrentId(calendar_) != row) {
                alarms_.Locate("IdRegistro", Variant(a), {});
                if (calendar_.Active()) calendar_.Locate("IdRegistro", Variant(row), {});
                SelectCurrentRecordInPlanner(true);
            }
            // If the record cannot be reached in the calendar table, the window drops it as the
            // current record.
            if (CurrentId(calendar_) != row) currentKind_ = rkNone;
        }
    }
    if (CurrentPage() == pgToday) RebuildTodayTable();
}

void TFormCalendarioVesora::AfterTaskCommand() {
    const int a = CurrentId(tasks_);
    if (tasksWindowOpen_ && MainWindow) SendAppMessage(MainWindow, WM::kRefreshTasks);
    // Forced, since a changed task can move a mark without any change of month or year. Kind 1
    // leaves the holidays alone.
    Asignar_Hints_Calendario(1, true);
    RepaintMonthCalendars();
    RefreshActivePlanner(true);
    module_.UpdateClockHint();
    UpdateActions();
    if (taskBefore_ == 0 || taskBefore_ == a) {
        const bool found = a != 0 && (CurrentId(tasks_) == a || tasks_.Locate("IdRegistro", Variant(a), {}));
        // With no record to return to, the list is still brought up to date before leaving.
        if (!found) {
            if (CurrentPage() == pgToday) RebuildTodayTable();
            return;
        }
        currentKind_ = rkTask;
        SelectCurrentRecordInPlanner(false);
        // The planner moves to the task's date when the first attempt did not reach it and the
        // table has the row. Task keys are not negated.
        if (CurrentId(calendar_) != a && calendar_.Active() && calendar_.Locate("IdRegistro", Variant(a), {}))
            SelectCurrentRecordInPlanner(true);
        if (CurrentId(calendar_) != a) currentKind_ = rkNone;
    }
    if (CurrentPage() == pgToday) RebuildTodayTable();
}

void TFormCalendarioVesora::RunAlarmCommand(int mode, bool copy) {
    if (Minimised()) return;
    // A plain add works on an empty query; the other modes and a copy need a record to start from.
    if (mode != AlarmRecords::emAdd || copy) {
        if (!HasRecords(alarms_)) return;
    }
    // Viewing changes nothing, so it skips the bookkeeping before and after and the refresh that
    // goes with it.
    if (mode == AlarmRecords::emView) {
        AlarmEditor().OpenInMode(AlarmRecords::emView, alarms_, -1, true, true);
        return;
    }
    BeforeAlarmCommand();
    // Clearing the noted key tells AfterAlarmCommand to select the record on which the query ends,
    // the new one.
    if (mode == AlarmRecords::emAdd) alarmBefore_ = 0;
    auto* engine = copy ? dynamic_cast<TVdbDataSet*>(&alarms_) : nullptr;
    if (engine != nullptr) engine->SetCopyOnAppend(true);
    // The copy flag goes off before the follow-up work, also after an error. If it stayed on, the
    // next plain add would copy a record too.
    TAtExit after([&] {
        if (engine != nullptr) engine->SetCopyOnAppend(false);
        AfterAlarmCommand();
    });
    try {
        AlarmEditor().OpenInMode(static_cast<AlarmRecords::TEditorMode>(mode), alarms_, -1, true, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::RunTaskCommand(int mode, bool copy) {
    if (Minimised()) return;
    // As for alarms: mode 2 without copy is the one case that may start from an empty query.
    if (mode != 2 || copy) {
        if (!HasRecords(tasks_)) return;
    }
    if (mode == 0) {
        TaskEditor().OpenInMode(0, tasks_, -1, -1, true);
        return;
    }
    BeforeTaskCommand();
    // Clears the noted key so that AfterTaskCommand selects the added task.
    if (mode == 2) taskBefore_ = 0;
    auto* engine = copy ? dynamic_cast<TVdbDataSet*>(&tasks_) : nullptr;
    if (engine != nullptr) engine->SetCopyOnAppend(true);
    // The order matters: first the copy flag goes off, then the marks, planner and list are
    // brought up to date.
    TAtExit after([&] {
        if (engine != nullptr) engine->SetCopyOnAppend(false);
        AfterTaskCommand();
    });
    try {
        TaskEditor().OpenInMode(mode, tasks_, -1, -1, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::RunAlarmOccurrence(int kind) {
    QAction* action = kind == 1 ? AccEditarAvisoRecurrente : AccEliminarAvisoRecurrente;
    // The action's state is tested because the start and end stored by PrepareItemMenu belong to
    // the menu that enabled it.
    if (Minimised() || !HasRecords(alarms_) || !action->isEnabled()) return;
    BeforeAlarmCommand();
    TAtExit after([this] { AfterAlarmCommand(); });
    try {
        AlarmOccurrences::EditarOcurrencia(
            kind, alarms_, occurrenceStart_, occurrenceEnd_,
            [this](TDataSet& query, TDateTime start) {
                // The editor treats the record as an exception to a series while this is set. The
                // guard clears it, so the next ordinary alarm is not affected.
                AlarmEditor().RecurrenceException = true;
                TAtExit clear([this] { AlarmEditor().RecurrenceException = false; });
                // The occurrence is opened as a new record at its own start; the result says
                // whether the user accepted it.
                return AlarmEditor().OpenInMode(AlarmRecords::emAdd, query, start, true, false) ==
                       QDialog::Accepted;
            },
            Avisos::CurrentBoxes());
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::RunTaskOccurrence(int kind) {
    QAction* action = kind == 1 ? AccEditarTareaRecurrente : AccEliminarTareaRecurrente;
    if (Minimised() || !HasRecords(tasks_) || !action->isEnabled()) return;
    BeforeTaskCommand();
    // The guard stands outside the try block, so the window is refreshed after an error has been
    // reported.
    TAtExit after([this] { AfterTaskCommand(); });
    try {
        TaskRecords::EditarOcurrencia(
            kind, tasks_, occurrenceStart_, occurrenceEnd_,
            [this](TDataSet& query, TDateTime start, TDateTime end) {
                // Same rule as for alarms, but a task occurrence also brings its end into the
                // editor.
                TaskEditor().RecurrenceException = true;
                TAtExit clear([this] { TaskEditor().RecurrenceException = false; });
                return TaskEditor().OpenInMode(2, query, start, end, false) == QDialog::Accepted;
            },
            Avisos::CurrentBoxes());
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::ItemMenuShowing(int kind) {
    // Read before MenuFromPlanner, which resets the origin.
    const bool fromDataGrid = menuOrigin_ == kMenuFromDataGrid;
    PrepareItemMenu(kind, MenuFromPlanner());
    // The close item is offered over the data page's grids only.
    if (QAction* close = kind == rkAlarm ? closeAlarms_ : closeTasks_) close->setVisible(fromDataGrid);
}

bool TFormCalendarioVesora::MenuFromPlanner() {
    // The origin holds for one menu: it is taken and reset to -1, so an old value cannot decide
    // about the next one. 1 means a planner, and any other value from 0 up means elsewhere.
    const int origin = std::exchange(menuOrigin_, -1);
    if (origin >= 0) return origin == 1;
    // A planner that opened the menu itself: the mouse is over it.
    TPlannerPage* planner = Planner(CurrentPage());
    QWidget* widget = planner != nullptr ? planner->Widget() : nullptr;
    return widget != nullptr && widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

void TFormCalendarioVesora::PrepareItemMenu(int kind, bool fromPlanner) {
    // Comes first because the tests below read the enabled state that it sets.
    UpdateActions();
    // The menu's contact item reads the current record of its own kind.
    if (ready_)
        Comun::Globals().CalendarCurrentDataSet = currentKind_ == kind ? (kind == rkAlarm ? &alarms_ : &tasks_) : nullptr;
    QAction* edit = kind == rkAlarm ? AccEditarAvisoRecurrente : AccEditarTareaRecurrente;
    QAction* remove = kind == rkAlarm ? AccEliminarAvisoRecurrente : AccEliminarTareaRecurrente;
    // Both start disabled at each menu, so an occurrence chosen earlier cannot remain on offer.
    edit->setEnabled(false);
    remove->setEnabled(false);
    QAction* editRecord = kind == rkAlarm ? AccEditarAviso : AccEditarTarea;
    TPlannerPage* planner = fromPlanner ? Planner(CurrentPage()) : nullptr;
    TDateTime start = 0, end = 0;
    // An occurrence needs an editable record, a selected item with a time span and its row in the
    // calendar table. If any of these is missing, the two commands stay off.
    if (editRecord->isEnabled() && planner != nullptr && planner->SelectedItemSpan(start, end) &&
        calendar_.Active() && !calendar_.IsEmpty() &&
        calendar_.Locate("IdRegistro", Variant(planner->SelectedKey()), {})) {
        const int type = calendar_.FieldByName("Tipo")->AsInteger();
        const TDateTime first = calendar_.FieldByName("FechaIniActual")->AsDateTime();
        // Alarms repeat with any Tipo above 0, tasks with 1 alone.
        const bool periodic = kind == rkAlarm ? type > 0 : type == 1;
        // A later occurrence, not the series' first one.
        if (periodic && std::llround(start * 86400.0) != std::llround(first * 86400.0)) {
            // The times were compared as whole seconds, because day fractions can differ in their
            // last digits for the same moment. 0.5 days is 43200 seconds on both sides.
            edit->setEnabled(true);
            remove->setEnabled(true);
            // Kept for RunAlarmOccurrence or RunTaskOccurrence, which run after the menu has
            // closed.
            occurrenceStart_ = start;
            occurrenceEnd_ = end;
        }
    }
}

void TFormCalendarioVesora::PopupCalPopup(tCalendario2000* calendar, int day) {
    const std::array<QAction*, 3> items{AccNuevoAviso, AccNuevaTarea, AccNuevoDiario};
    // The items get back their captions without the date of the last menu.
    for (QAction* action : items) {
        // The length of the date text is stored with the action, so exactly that many characters
        // are cut off again and the captions do not grow from menu to menu.
        const int added = action->property("dateSuffix").toInt();
        if (added > 0) action->setText(action->text().left(action->text().size() - added));
        action->setProperty("dateSuffix", 0);
    }
    // A click outside the days leaves plain captions and disabled items. popupDate_ keeps its old
    // value, which the disabled items cannot use.
    if (calendar == nullptr || day <= 0) {
        for (QAction* action : items)
            action->setEnabled(false);
        return;
    }
    popupDate_ = EncodeDate(calendar->Year(), calendar->Month(), day);
    AccNuevoAviso->setEnabled(true);
    AccNuevaTarea->setEnabled(true);
    // A diary entry can be made for today or an earlier day, not for a future one.
    AccNuevoDiario->setEnabled(popupDate_ <= Today());
    const QString suffix = Q(" (" + UtilSistema::FormatDateShortInWords(false, popupDate_) + ")");
    for (QAction* action : items) {
        action->setText(action->text() + suffix);
        action->setProperty("dateSuffix", static_cast<int>(suffix.size()));
    }
}

void TFormCalendarioVesora::NewAlarmOnDay() {
    if (Minimised()) return;
    BeforeAlarmCommand();
    // No earlier record counts here, so AfterAlarmCommand selects the new alarm and moves the
    // planner to it if needed.
    alarmBefore_ = 0;
    TAtExit after([this] { AfterAlarmCommand(); });
    try {
        // The day under the menu is passed as the start date; the other add command passes -1 and
        // leaves the date open.
        AlarmEditor().OpenInMode(AlarmRecords::emAdd, alarms_, popupDate_, false, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::NewTaskOnDay() {
    if (Minimised()) return;
    BeforeTaskCommand();
    // As with a new alarm, 0 makes AfterTaskCommand select the task just added.
    taskBefore_ = 0;
    TAtExit after([this] { AfterTaskCommand(); });
    try {
        TaskEditor().OpenInMode(2, tasks_, popupDate_, -1, true);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::NewDiaryOnDay() {
    TDataSet& diary = module_.Dataset("QryDiario");
    // The diary query may already be in use, so its state is noted and it is closed at the end
    // just if it was opened here.
    const bool open = diary.Active();
    TFormEditarDiario editor(module_, this);
    TAtExit close([&] {
        if (!open) {
            try {
                diary.Close();
            } catch (...) {
            }
        }
    });
    try {
        if (!open) {
            // The query is rebuilt without a condition and without a filter when it was closed. An
            // open one keeps its rows and filter.
            module_.RebuildDiaryQuery(diary, "", false);
            diary.SetFiltered(false);
            if (!diary.Active()) diary.Open();
        }
        editor.OpenInMode(2, diary, true, popupDate_);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
}

void TFormCalendarioVesora::Find(bool repeat) {
    const int page = CurrentPage();
    if (page == pgYear) return;
    // The search window is kept after its first use, so the text is still there to be repeated.
    if (!finder_) finder_ = std::make_unique<TFormBuscarTexto>(this);
    if (page == pgToday) {
        if (!HasRecords(today_)) return;
        // On the Today page the search runs over the list itself. RebuildTodayTable leaves the
        // rows alone while that window is visible.
        finder_->ShowSearch(&today_, repeat, nullptr, "");
        AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
        // The search moved the list's cursor, so the alarm or task query has to follow it.
        TodayAfterScroll();
        cxGrid->setFocus();
        return;
    }
    // A task editor on show, a current task or a selector set to tasks sends the search to the
    // tasks; otherwise it goes to the alarms.
    const bool onTasks =
        (taskEditor_ && taskEditor_->isVisible()) || currentKind_ == rkTask || Selector() == dsTasks;
    TDataSet& target = onTasks ? tasks_ : alarms_;
    if (!HasRecords(target)) return;
    const int previousKind = currentKind_;
    // Set before the search because selecting the found record afterwards depends on the kind. It
    // is put back when the cursor has not moved.
    currentKind_ = onTasks ? rkTask : rkAlarm;
    const int before = CurrentId(target);
    finder_->ShowSearch(&target, repeat, nullptr, "");
    if (CurrentId(target) == before)
        currentKind_ = previousKind;
    else
        SelectCurrentRecordInPlanner(true);
    AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
}

void TFormCalendarioVesora::Locate() {
    const int page = CurrentPage();
    if (page == pgYear) return;
    if (page == pgToday) {
        if (!HasRecords(today_)) return;
        // Noted before the list is closed, so the cursor can return here when nothing is chosen.
        const int remembered = CurrentId(today_);
        int chosen = 0;
        today_.DisableControls();
        const std::string filter = today_.Filtered() ? today_.Filter() : std::string();
        // The list offers only the rows the grid's own filter leaves.
        const std::string gridFilter = tvHoy->FilterText();
        // The label, like the filters above it, is read while the list is still open.
        const TField* title = today_.FindField("Descripcion");
        const std::string label = title != nullptr ? title->DisplayLabel() : "Descripcion";
        today_.Close();
        {
            // The list is closed while the other window reads the same in-memory table. The inner
            // block makes the guard reopen it before the search for the chosen row below.
            TAtExit reopen([this] {
                try {
                    today_.Open();
                } catch (...) {
                }
                today_.EnableControls();
            });
            chosen = LocalizarRegistro::LocateRecord(
                module_.DbVesoraBds, ModuleCaption(1, false), std::string("\"") + kTodayTable + "\"",
                "IdRegistro", "Descripcion", label, gridFilter, !filter.empty(), filter, true);
        }
        // The comparison is with 0 because alarm rows have negative keys here. Without a choice,
        // or if the row is not found, the earlier row is current again.
        if (chosen == 0 || !today_.Locate("IdRegistro", Variant(chosen), {}))
            today_.Locate("IdRegistro", Variant(remembered), {});
        TodayAfterScroll();
        cxGrid->setFocus();
        return;
    }
    const bool onTasks =
        (taskEditor_ && taskEditor_->isVisible()) || currentKind_ == rkTask || Selector() == dsTasks;
    TDataSet& target = onTasks ? tasks_ : alarms_;
    if (!HasRecords(target)) return;
    const int previousKind = currentKind_;
    currentKind_ = onTasks ? rkTask : rkAlarm;
    const TField* title = target.FindField("Descripcion");
    // Offers the records of one table under the filter its query has now, so on the data page the
    // choice stays within the chosen period.
    const int chosen = LocalizarRegistro::LocateRecord(
        module_.DbVesoraBds, ModuleCaption(onTasks ? 4 : 3, false), onTasks ? "BdTareas" : "BdAvisos",
        "IdRegistro", "Descripcion", title != nullptr ? title->DisplayLabel() : "Descripcion", "",
        target.Filtered(), target.Filter(), true);
    // The keys of these tables are taken without a sign change, so a choice is a positive number.
    // On success the planner moves to the record; otherwise the earlier kind applies again.
    if (chosen > 0 && target.Locate("IdRegistro", Variant(chosen), {}))
        SelectCurrentRecordInPlanner(true);
    else
        currentKind_ = previousKind;
}

}  // namespace vesora
