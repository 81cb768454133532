// What the data module asks of the program around it: the translation of
// its texts, the grid utilities and saved layouts, the main window, the
// network-users window, the common-commands form, the calendar, clock and
// protected-pages windows, and the program's error handler and log. The program gives
// the windows it has; tests give a recording fake. Every call runs on the
// main thread.
#pragma once

#include <exception>
#include <string>

#include "platform/os/date_time.h"

namespace vesora {

class TComponent;
class TDataSet;

class TDataModuleHost {
public:
    virtual ~TDataModuleHost() = default;

    // The data directory the databases open (the program's, Comun::GetDataDirectory).
    virtual std::string DataDirectory() = 0;

    // --- Units the module hands its things to when it is created --------------------------
    // Translates the module's texts (its fields' display labels) from the
    // translation table.
    virtual void TranslateDataModule(TComponent& module) = 0;
    // The grid utilities' scratch query for counts and summaries.
    virtual void SetGridSharedResources(TDataSet& scratchQuery) = 0;
    // The session and database on which the saved-layouts unit opens its table.
    virtual void SetLayoutStoreDatabase(const std::string& sessionName, const std::string& databaseName) = 0;

    // --- Main window ------------------------------------------------------------------------
    // Whether the main window's repair action is enabled, and running it.
    virtual bool IsRepairActionEnabled() = 0;
    virtual void RunRepairAction() = 0;
    // The main window's start-up-finished state.
    virtual bool StartupFinished() = 0;
    virtual void SetStartupFinished(bool value) = 0;
    // Tells the application to terminate.
    virtual void TerminateApplication() = 0;
    // Sends WM_APP_RESCHEDULE_ALARMS to the main window.
    virtual void RescheduleAlarms() = 0;
    // Posts WM_APP_ALARM_DEACTIVATED to the main window with wParam reason
    // (1: a single alarm moved in a planner was switched off; 2: a periodic
    // alarm reached its last activation and was switched off).
    virtual void AlarmDeactivated(int reason) = 0;
    // Asks the main window to refresh the alarms window when it is open.
    virtual void RefreshAlarmsWindow() = 0;

    // --- Calendar planners and the main window's messages ------------------------------------
    // Clears the calendar window's planner-reload flag: its next refresh
    // leaves the items of the active planner as the drag left them, once.
    virtual void KeepPlannerItemsOnNextRefresh() = 0;
    // Sends WM_APP_REFRESH_TASKS to the main window.
    virtual void RefreshTasksWindow() = 0;
    // Posts WM_APP_APPLY_OPTIONS to the main window.
    virtual void PostApplyOptions() = 0;

    // --- Network users window -----------------------------------------------------------------
    virtual bool IsNetworkUsersWindowVisible() = 0;
    virtual void SignOnNetworkMessages() = 0;
    virtual void SignOffNetworkMessages() = 0;

    // --- Common-commands form -----------------------------------------------------------------
    // Rebuilds the event-type list and its icons from the open event types.
    virtual void LoadEventTypeIcons() = 0;
    // The program title as the clock window shows it (the plain title).
    virtual std::string DisplayTitle() = 0;
    // Whether the dates in words carry the week number (option chbSemanasEnFechas).
    virtual bool WeekNumbersInDates() = 0;

    // --- Other windows ----------------------------------------------------------------------------
    // Closes the query of the protected-web-pages window when that window exists.
    virtual void CloseProtectedPagesQuery() = 0;
    // Sends WM_APP_REFRESH_CALENDAR to the calendar window when it exists.
    virtual void RefreshCalendarWindow() = 0;
    // The floating clock window's hint.
    virtual void SetClockHint(const std::string& hint) = 0;
    // Lets pending window messages run.
    virtual void ProcessMessages() = 0;
    // The current local date and time, which the record rules read (due
    // alarms, elapsed days, the stamp of a change).
    virtual TDateTime CurrentTime() { return Now(); }
    // Whether CurrentTime is the second reading of a wall time that comes
    // twice (the hour repeated when summer time ends).
    virtual bool CurrentTimeIsSecondReading() { return false; }

    // --- Errors -------------------------------------------------------------------------------------
    // Shows a caught exception with the caller's text and logs it (the
    // program-wide handler); returns normally.
    virtual void HandleException(const std::exception& error, const std::string& callerMessage) = 0;
    // Appends a line to the error log without a box.
    virtual void WriteErrorLog(const std::string& message) = 0;
};

}  // namespace vesora
