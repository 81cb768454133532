// TFormCalendarioVesora: the calendar module window (module 1), over the
// module-window base. Six pages (the Today list, the day, week and month
// planners, a year of month calendars, the alarms and tasks of the selected
// day) and, on the right, a strip of three month calendars around the
// selected date. It works on the data module's calendar queries of alarms
// (QryAvisosCal) and tasks (QryTareasCal), whose current records every
// record command acts on, and on the calendar table of the planners.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "modules/calendar/calendar_window/calendar_rules.h"
#include "modules/calendar/calendar_window/planner_page.h"
#include "platform/db/dataset.h"
#include "shell/form_mdi.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace vesora {

namespace os {
class TSoundPlayer;
}

class TComponent;
class TDBGrid;
namespace grid {
class TGrid;
class TGridTableView;
}  // namespace grid
namespace ui {
class ImageList;
}
class TFormBuscarTexto;
class TFormEditarAlarma;
class TFormEditarObjetivo;
class TFormModuloDatos;
class tCalendario2000;
class tComboUpDn;
class TFormCalendarioVesora;

struct TCalendarWindowServices {
    // The planners of the day, week and month pages.
    TPlannerPageFactory MakePlannerPage;
    // The calendar report over the window's state; none: the action stays disabled.
    std::function<void(TFormCalendarioVesora& window)> RunCalendarReport;
    // Whether the main window's new-alarm (module 3) or new-task (module 4)
    // command is enabled; none: enabled.
    std::function<bool(int module)> NewRecordEnabled;
    // Plays the alarm editor's test sound.
    os::TSoundPlayer* Sound = nullptr;
};

class TFormCalendarioVesora : public tFormMdi {
    Q_OBJECT
public:
    static constexpr int kModule = 1;

    TFormCalendarioVesora(QWidget* owner, TFormModuloDatos& module, TCalendarWindowServices services = {});
    ~TFormCalendarioVesora() override;

    // --- What other parts read of the window ---
    TDateTime SelectedDate() const { return selectedDate_; }
    int DataMode() const { return dataMode_; }
    int Selector() const;
    int CurrentKind() const { return currentKind_; }
    int CurrentPage() const;
    // The year the year view shows.
    int ViewYear() const;
    TPlannerPage* Planner(int page) const;
    TDataSet& QryAvisosCal() { return alarms_; }
    TDataSet& QryTareasCal() { return tasks_; }
    TDataSet& QryCalendario() { return calendar_; }
    TDataSet& QryCalendarioHoy() { return today_; }
    // The editors are made when first asked for, not with the window.
    TFormEditarAlarma& AlarmEditor();
    TFormEditarObjetivo& TaskEditor();
    // The strip calendars (month before, selected month, month after) and
    // the year view's twelve.
    tCalendario2000* QuarterCalendar(int index) const { return CalMes[index]; }
    tCalendario2000* YearCalendar(int month) const { return CalAnual[month - 1]; }

    // --- Operations ---
    void SetSelectedDate(TDateTime date);
    void ShowPage(int page);
    void UpdateActions();
    void RefreshActivePlanner(bool reload);
    void SelectCurrentRecordInPlanner(bool navigate);
    void ApplyDataPageFilters();
    void RefreshMonthCalendars();
    void RepaintMonthCalendars();
    void Asignar_Hints_Calendario(int kind, bool force);
    void RebuildTodayTable();
    void ShowDate(TDateTime date);
    void LayoutQuarterStrip();
    void LayoutYearView();
    void ApplyAppearance() override;
    // The month calendars' menu for a day of a calendar (0: not on a day).
    void PopupCalPopup(tCalendario2000* calendar, int day);

    // --- Parts ---
    QLabel* cxLblTitulo;
    QToolBar* tbPrincipal;
    QStackedWidget* PageControl;
    std::array<QWidget*, 6> Pages{};
    // The Today list, grouped by the date class of its rows.
    grid::TGrid* cxGrid;
    grid::TGridTableView* tvHoy;
    QWidget* PanelCalTrimestre;
    QComboBox* cbAnioTrimestre;
    std::array<QLabel*, 3> PanelMesNombre{};
    std::array<tCalendario2000*, 3> CalMes{};
    QComboBox* cbAnio;
    QLabel* LblInfoAnio;
    QScrollArea* ScrollBox;
    QWidget* ScrollContents;
    std::array<QWidget*, 12> PanelCal{};
    std::array<QLabel*, 12> PanelMes{};
    std::array<tCalendario2000*, 12> CalAnual{};
    QComboBox* cbQueDatos;
    tComboUpDn* tComboUpDn1;
    QSplitter* Splitter;
    TDBGrid* GridAvisos;
    TDBGrid* GridTareas;
    QLabel* LblInfoDatos;
    QMenu* PopupAvisos;
    QMenu* PopupTareas;
    QMenu* PopupCal;
    QMenu* PopupCalHoy;
    // The sub-menus of the window's entry of the main menu ("&Calendario").
    QMenu* OpcCalendario = nullptr;
    QMenu* OpcDatos = nullptr;
    QMenu* OpcAvisos = nullptr;
    QMenu* OpcTareas = nullptr;

    QAction* AccHoy;
    QAction* AccDia;
    QAction* AccSemana;
    QAction* AccMes;
    QAction* AccAnio;
    QAction* AccDatos;
    QAction* AccCalTrimestre;
    QAction* AccMesAnterior;
    QAction* AccMesCentro;
    QAction* AccMesSiguiente;
    QAction* AccAnioAnterior;
    QAction* AccAnioCentro;
    QAction* AccAnioSiguiente;
    QAction* AccDatosDelDia;
    QAction* AccDatosHastaDia;
    QAction* AccAvisos;
    QAction* AccTareas;
    QAction* AccVerAvisos;
    QAction* AccEditarAviso;
    QAction* AccCrearAviso;
    QAction* AccCopiarAviso;
    QAction* AccEliminarAviso;
    QAction* AccVerTareas;
    QAction* AccEditarTarea;
    QAction* AccCrearTarea;
    QAction* AccCopiarTarea;
    QAction* AccEliminarTarea;
    QAction* AccEditarAvisoRecurrente;
    QAction* AccEliminarAvisoRecurrente;
    QAction* AccEditarTareaRecurrente;
    QAction* AccEliminarTareaRecurrente;
    QAction* AccNuevoAviso;
    QAction* AccNuevaTarea;
    QAction* AccNuevoDiario;
    QAction* AccEditarFiestas;
    QAction* AccInformes;
    QAction* AccBuscar;
    QAction* AccRepBuscar;
    QAction* AccLocalizar;

    // The popup date of the month calendars' menu.
    TDateTime PopupDate() const { return popupDate_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The two record kinds' pictures of the Today list: alarm, task.
    std::unique_ptr<ui::ImageList> todayKinds_;
    void BuildActions();
    void BuildToolbars(QWidget* host);
    void BuildTodayPage();
    void BuildYearPage();
    void BuildDataPage();
    void BuildQuarterStrip();
    void BuildMenus();
    // The window's entry of the main menu ("&Calendario").
    void BuildMainMenu();
    void FirstShow();
    int StartPage() const;
    void ShowStartPage();
    void PageControlChange();
    void SelectorClick();
    void SetDataMode(int mode);
    void FilterDataPageAlarms(TDateTime date);
    void FilterDataPageTasks(TDateTime date);
    void ShowDataPeriodInfo();
    void SplitDataPage();
    void YearComboClick();
    void QuarterYearClick();
    void CalendarChanged(tCalendario2000* calendar);
    void ActivatePlannerSource(TPlannerPage& planner, int key);
    void ReloadCalendarTable(int key);
    void TodayAfterScroll();
    void SaveState();
    void ApplyShortcuts(int kind);

    // Record commands.
    bool Minimised() const;
    bool HasRecords(TDataSet& dataSet);
    void BeforeAlarmCommand();
    void AfterAlarmCommand();
    void BeforeTaskCommand();
    void AfterTaskCommand();
    void RunAlarmCommand(int mode, bool copy);
    void RunTaskCommand(int mode, bool copy);
    void RunAlarmOccurrence(int kind);
    void RunTaskOccurrence(int kind);
    void PrepareItemMenu(int kind, bool fromPlanner);
    // Whether the item menu about to show was opened from the active planner.
    bool MenuFromPlanner();
    // PopupAvisos or PopupTareas opening: prepared, its close item shown
    // only over the data page's grid.
    void ItemMenuShowing(int kind);
    void NewAlarmOnDay();
    void NewTaskOnDay();
    void NewDiaryOnDay();
    void Find(bool repeat);
    void Locate();
    int CurrentId(TDataSet& dataSet) const;

    TFormModuloDatos& module_;
    TCalendarWindowServices services_;
    TDataSet& alarms_;
    TDataSet& tasks_;
    TDataSet& calendar_;
    TDataSet& today_;
    TDataSet& holidays_;
    std::unique_ptr<TComponent> owner_;
    TDataSet* markAlarms_ = nullptr;
    TDataSet* markTasks_ = nullptr;
    TDataSource* calendarSource_ = nullptr;
    std::unique_ptr<TFormEditarAlarma> alarmEditor_;
    std::unique_ptr<TFormEditarObjetivo> taskEditor_;
    std::unique_ptr<TFormBuscarTexto> finder_;
    std::array<std::unique_ptr<TPlannerPage>, 3> planners_;
    TDataSetNotifyEvent todayScroll_;
    // The day the Today list's rows were chosen for: its groups are classes
    // of that day, read once per statement rather than at every comparison
    // of a sort (the clock's reading is a local-time conversion, and a sort
    // across midnight would otherwise compare rows against two days).
    TDateTime todayListDay_ = 0;

    TDateTime selectedDate_ = 0;
    int dataMode_ = 1;
    int currentKind_ = CalendarWindow::rkNone;
    bool ready_ = false;
    bool shownOnce_ = false;
    // The window is showing for the first time: the Today list its grid
    // opened stands for the start page when its statement is the same.
    bool firstShowing_ = false;
    // From the first show until the event loop turns: the frame maximising
    // as the window opens shows it again meanwhile.
    bool opening_ = false;
    // A show within the opening: the look and the lists it set stand.
    bool lookStands_ = false;
    bool splitOnResize_ = true;
    bool calendarClicked_ = false;
    bool marksHeld_ = false;
    int lastMarkedYear_ = 0;
    TDateTime lastMarkedMonth_ = 0;
    TDateTime popupDate_ = 0;
    bool tasksWindowOpen_ = false;
    int alarmBefore_ = 0;
    int taskBefore_ = 0;
    int rememberedAlarm_ = 0;
    int rememberedTask_ = 0;
    TDateTime occurrenceStart_ = 0;
    TDateTime occurrenceEnd_ = 0;
    // Which data-page grid last had the focus: 0 none, 1 alarms, 2 tasks.
    int focusedGrid_ = 0;
    // Who opens the next item menu: -1 not known, 0 the Today grid or a
    // button, 1 a planner, kMenuFromDataGrid a data page grid.
    static constexpr int kMenuFromDataGrid = 2;
    int menuOrigin_ = -1;
    QAction* closeAlarms_ = nullptr;
    QAction* closeTasks_ = nullptr;
};

}  // namespace vesora
