// The program's surroundings for a data module in a benchmark: silent, and
// a failure the module reports ends the run with its message.
#pragma once

#include <stdexcept>
#include <string>

#include "data/data_module_host.h"

namespace vesora {

// Gives a data module fixed answers and empty actions in place of windows, alarms, network
// messages and logs. Directory is the one value its owner supplies, and it has to be set before a
// module that asks for it is built. Only TerminateApplication and HandleException do more than
// answer: both throw.
class TQuietHost : public TDataModuleHost {
public:
    std::string Directory;
    std::string DataDirectory() override { return Directory; }
    void TranslateDataModule(TComponent&) override {}
    void SetGridSharedResources(TDataSet&) override {}
    void SetLayoutStoreDatabase(const std::string&, const std::string&) override {}
    bool IsRepairActionEnabled() override { return false; }
    void RunRepairAction() override {}
    // Fixed at true; SetStartupFinished ignores its argument, so the module cannot change this
    // answer.
    bool StartupFinished() override { return true; }
    void SetStartupFinished(bool) override {}
    void TerminateApplication() override { throw std::runtime_error("permanent datasets did not open"); }
    void RescheduleAlarms() override {}
    void AlarmDeactivated(int) override {}
    void RefreshAlarmsWindow() override {}
    bool IsNetworkUsersWindowVisible() override { return false; }
    void SignOnNetworkMessages() override {}
    void SignOffNetworkMessages() override {}
    void LoadEventTypeIcons() override {}
    std::string DisplayTitle() override { return "Vesora"; }
    bool WeekNumbersInDates() override { return false; }
    void CloseProtectedPagesQuery() override {}
    void RefreshCalendarWindow() override {}
    void SetClockHint(const std::string&) override {}
    void ProcessMessages() override {}
    void HandleException(const std::exception& error, const std::string& caller) override {
        // A caller "Open" and an error "locked" give "Open: locked"; the original exception type
        // is not kept.
        throw std::runtime_error(caller + ": " + error.what());
    }
    void WriteErrorLog(const std::string&) override {}
};

}  // namespace vesora
