// What the data module asks of the program around it, as the program gives
// it: the data directory, the translation of its labels, the main window's
// start-up state, repair command and alarm messages, the clock window's
// hint, and the program-wide error handler and log. The windows that do not
// exist yet (the protected web pages window, the calendar window, the grid
// library) are absent: their calls do nothing. Local-network messaging is
// reached through the program's messaging slots.
#pragma once

#include "data/data_module_host.h"
#include "app/shell_parts.h"

namespace vesora {

class TFormPrincipal;
class TFormReloj;

class TProgramDataHost final : public TDataModuleHost {
public:
    TProgramDataHost(TFormPrincipal& main, const TLanMessagingSlots& lan) : main_(main), lan_(lan) {}
    void SetClockWindow(TFormReloj* clock) { clock_ = clock; }

    std::string DataDirectory() override;
    void TranslateDataModule(TComponent& module) override;
    void SetGridSharedResources(TDataSet&) override {}
    void SetLayoutStoreDatabase(const std::string&, const std::string&) override {}
    bool IsRepairActionEnabled() override;
    void RunRepairAction() override;
    bool StartupFinished() override;
    void SetStartupFinished(bool value) override;
    void TerminateApplication() override;
    void RescheduleAlarms() override;
    void AlarmDeactivated(int reason) override;
    void RefreshAlarmsWindow() override;
    // The calendar window does not exist yet: its planners keep nothing.
    void KeepPlannerItemsOnNextRefresh() override {}
    void RefreshTasksWindow() override;
    void PostApplyOptions() override;
    bool IsNetworkUsersWindowVisible() override { return lan_.UsersWindowVisible && lan_.UsersWindowVisible(); }
    void SignOnNetworkMessages() override {
        if (lan_.SignOn) lan_.SignOn();
    }
    void SignOffNetworkMessages() override {
        if (lan_.SignOff) lan_.SignOff();
    }
    // The event types' pictures, read again into the common image list.
    void LoadEventTypeIcons() override;
    std::string DisplayTitle() override;
    bool WeekNumbersInDates() override;
    void CloseProtectedPagesQuery() override {}
    void RefreshCalendarWindow() override;
    void SetClockHint(const std::string& hint) override;
    void ProcessMessages() override;
    // The toolkit's clock, which the alarm clock reads too.
    TDateTime CurrentTime() override;
    bool CurrentTimeIsSecondReading() override;
    void HandleException(const std::exception& error, const std::string& callerMessage) override;
    void WriteErrorLog(const std::string& message) override;

private:
    TFormPrincipal& main_;
    const TLanMessagingSlots& lan_;
    TFormReloj* clock_ = nullptr;
};

// The program-wide report of a failure a handler caught: the caught error
// itself, with its own type, when called from the handler; else its text.
void ReportCaughtError(const std::exception& error, const std::string& callerText);

}  // namespace vesora
