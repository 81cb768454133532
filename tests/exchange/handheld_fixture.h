// A data directory fresh from the installer, its data module, and a folder
// that plays the handheld. Stamps of changes, desktop and handheld, come
// from the system's clock as in the program. Runs a synchronisation with
// given options and scripted answers.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/handheld_sync.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/exchange/handheld_python.h"

namespace vesora::testing {

class THandheldSyncTest : public TExchangeTest {
protected:
    THandheldSyncTest() {
        std::filesystem::create_directories(HandheldPath());
    }

    // The time of an edit made on the handheld: always in a later
    // millisecond than anything before it, as a person's edit after a run
    // is (a run's last time and an edit in the same millisecond would read
    // as "not changed since").
    static TDateTime Tick() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return vesora::Now();
    }

    std::string HandheldPath() const { return Folder / "PocketPC"; }
    std::string FileOf(Exchange::THandheldDatabaseKind kind) const {
        return HandheldPath() + "/" + Exchange::HandheldFileName(kind);
    }

    Exchange::TSyncServices Services() {
        Exchange::TSyncServices services;
        services.MakeDatabase = [this](Exchange::THandheldDatabaseKind kind) {
            auto database = std::make_unique<Exchange::THandheldDatabase>(HandheldPath(), kind);
            database->TimeOut = 200;
            return database;
        };
        services.AskConflict = [this](const Exchange::TSyncConflict& conflict) {
            Conflicts.push_back(conflict);
            if (Answers.empty()) {
                std::string rows;
                for (std::size_t i = 0; i < conflict.Labels.size(); ++i)
                    if (conflict.DesktopValues[i] != conflict.HandheldValues[i])
                        rows += " [" + conflict.Labels[i] + ": " + conflict.DesktopValues[i] + " / " +
                                conflict.HandheldValues[i] + "]";
                ADD_FAILURE() << "unexpected conflict on " << conflict.Title << rows;
                return int(Exchange::saChangeNeither);
            }
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        };
        services.Step = [this] {
            ++Steps;
            if (OnStep) OnStep();
        };
        services.WriteErrorLog = [this](const std::string& text) { ErrorLog.push_back(text); };
        services.Warn = [this](const std::string& text) { Warnings.push_back(text); };
        services.Now = [] { return Tick(); };
        services.CreateNextTask = [this](std::int32_t id, TDateTime start, TDateTime end) {
            NextTasks.push_back(id);
            NextTaskOccurrences.emplace_back(start, end);
        };
        services.SaveOptions = [this] { ++Saves; };
        return services;
    }

    // One run with the options as given (their last times taken from the
    // option record, as the dialog does).
    bool Run(Exchange::TSyncOptions options) {
        TOptionRecord& record = Comun::Options();
        options.LastTimes = Exchange::ReadSyncOptions(record).LastTimes;
        Exchange::TSincronizacionPDA run(CurrentModule(), record, options, Services());
        Sync = &run;
        const bool completed = run.RunSynchronisation();
        Sync = nullptr;
        LastCounters = run.Counters();
        Started = run.Started;
        return completed;
    }

public:
    static Exchange::TSyncOptions Options(int mode, bool since = true) {
        Exchange::TSyncOptions options;
        options.Mode = mode;
        options.SinceLastTime = since;
        options.CreateOnComputer = true;
        return options;
    }

protected:
    // A counter of the last run: module (0 contacts, 1 alarms, 2 tasks) and kind.
    int Counter(int module, Exchange::TSyncCounter counter) const {
        return LastCounters[static_cast<std::size_t>(module * 6 + counter)];
    }

    // The handheld's records of a database, as the Python reader sees them.
    QJsonArray HandheldRecords(Exchange::THandheldDatabaseKind kind) {
        if (!std::filesystem::exists(FileOf(kind))) return {};
        return PyDump(FileOf(kind))["records"].toArray();
    }

    std::deque<int> Answers;
    std::vector<Exchange::TSyncConflict> Conflicts;
    std::vector<std::string> ErrorLog, Warnings;
    std::vector<std::int32_t> NextTasks;
    std::vector<std::pair<TDateTime, TDateTime>> NextTaskOccurrences;
    std::function<void()> OnStep;
    Exchange::TSincronizacionPDA* Sync = nullptr;
    Exchange::TSyncCounters LastCounters{};
    bool Started = false;
    int Steps = 0;
    int Saves = 0;
};

}  // namespace vesora::testing
