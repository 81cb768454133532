// A data module on small in-memory datasets: a dataset factory whose tables
// and queries keep their rows in memory with the fields of their schema
// table, record every opening and closing in a shared log and fail on
// demand; a host that records what the module asks of the windows around
// it; scripted message boxes; a fresh data directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/module_datasets.h"
#include "data/schema.h"
#include "engine/components/component_layer.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_errors.h"
#include "foundation/date_formats.h"
#include "tests/data/engine_filter.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {

using TLog = std::vector<std::string>;

// The stored fields of a schema table as a memory dataset's structure.
inline std::vector<TColumn> StructureOf(std::string_view table) {
    std::vector<TColumn> columns;
    if (const Schema::TTable* found = Schema::FindTable(table))
        for (const Schema::TField& field : found->Fields)
            columns.push_back({std::string(field.Name), Schema::PlatformTypeOf(field.Kind), field.Size, field.Required});
    return columns;
}

// Failures a fake dataset raises on demand: the engine error code, how many times.
struct TFailure {
    std::uint32_t Code = 0;
    int Count = 0;
};

struct TFakeState {
    TLog* Log = nullptr;
    std::map<std::string, TFailure> OpenFailures;
    std::map<std::string, TFailure> CloseFailures;
    // BLOB and memo fields ("QryDireccion.mDireccion") whose value cannot be
    // read, as a damaged chain of blocks gives.
    std::set<std::string> UnreadableBlobs;

    void Note(const std::string& entry) {
        if (Log) Log->push_back(entry);
    }
    void FailIfAsked(std::map<std::string, TFailure>& failures, const std::string& name) {
        auto found = failures.find(name);
        if (found == failures.end() || found->second.Count == 0) return;
        --found->second.Count;
        throw EVdbEngineError(found->second.Code);
    }
};

// Opening and closing go through the log and the failure hooks; a filter
// text is evaluated by the engine's expression language.
template <typename Interface>
class TFakeDataSet : public TMemoryDataSet, public Interface {
public:
    TFakeDataSet(TComponent* owner, TFakeState& state) : TMemoryDataSet(owner), State(state), Filter_(*this) {
        SetOnFilterRecord([this](TDataSet*, bool& accept) { accept = Filter_.Accepts(); });
    }

    TFakeState& State;
    bool ReadOnlySwitch = true;

    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override {
        if (mode == bmRead && State.UnreadableBlobs.count(Name() + "." + field->FieldName()) != 0)
            throw EVdbEngineError(VDB_ENDOFBLOB);
        return TMemoryDataSet::CreateBlobStream(field, mode);
    }

protected:
    TEngineFilter Filter_;

    void InternalOpen() override {
        State.FailIfAsked(State.OpenFailures, Name());
        State.Note("open " + Name());
        TMemoryDataSet::InternalOpen();
    }
    void InternalClose() override {
        TMemoryDataSet::InternalClose();
        State.Note("close " + Name());
        State.FailIfAsked(State.CloseFailures, Name());
    }
};

class TFakeQuery : public TFakeDataSet<TModuleQuery> {
public:
    using TFakeDataSet::TFakeDataSet;
    std::vector<std::string> Lines;
    bool Live = false;
    bool Canned = false;  // the result came back read-only
    bool Loaded = false;

    // Rows by table name that a query selecting from that table starts with.
    const std::map<std::string, std::vector<std::map<std::string, Variant>>>* Rows = nullptr;

    std::vector<std::string> SqlLines() const override { return Lines; }
    void SetSqlLines(const std::vector<std::string>& lines) override {
        CheckInactive();
        Lines = lines;
        if (Loaded || Rows == nullptr || Lines.empty()) return;
        const auto from = Lines.front().find("from ");
        if (from == std::string::npos) return;
        const auto rows = Rows->find(Lines.front().substr(from + 5));
        if (rows == Rows->end()) return;
        Loaded = true;
        Open();
        for (const auto& row : rows->second) {
            Append();
            for (const auto& [field, value] : row) FieldByName(field)->SetValue(value);
            Post();
        }
        Close();
    }
    bool RequestLive() const override { return Live; }
    bool IsResultLive() const override { return Live && !Canned; }
    void SetReadOnly(bool value) override { ReadOnlySwitch = value; }

protected:
    // A query without a structure of its own takes the fields of the table it selects from.
    void InternalInitFieldDefs() override {
        if (Structure.empty() && !Lines.empty()) {
            const std::string& select = Lines.front();
            const auto from = select.find("from ");
            if (from != std::string::npos) Structure = StructureOf(select.substr(from + 5));
        }
        TMemoryDataSet::InternalInitFieldDefs();
    }
};

class TFakeTable : public TFakeDataSet<TModuleTable> {
public:
    using TFakeDataSet::TFakeDataSet;
    std::string Table;
    std::string Index;

    std::string IndexName() const override { return Index; }
    void SetIndexName(const std::string& name) override { Index = name; }
    std::string IndexFieldNames() const override { return ""; }
    void SetIndexFieldNames(const std::string&) override {}
    std::string TableName() const override { return Table; }
    void SetReadOnly(bool value) override { ReadOnlySwitch = value; }
    std::int32_t GetTotalRecordCount() override { return StoredRowCount(); }
};

class TFakeFactory : public TDataSetFactory {
public:
    explicit TFakeFactory(TFakeState& state) : State(state) {}

    TDataSet* Make(TComponent* owner, const TModuleDataSet& declaration, const std::string& sessionName,
                   const std::string& databaseName) override {
        Sessions.push_back(sessionName + "/" + databaseName);
        if (declaration.Kind == TModuleDataSetKind::Table) {
            auto* table = new TFakeTable(owner, State);
            table->Table = std::string(declaration.Source);
            table->Structure = StructureOf(declaration.SchemaTable.empty() ? StripExtension(declaration.Source)
                                                                           : declaration.SchemaTable);
            if (auto rows = Rows.find(table->Table); rows != Rows.end()) {
                table->Open();
                for (const auto& values : rows->second) table->AppendRecordValues(values);
                table->Close();
            }
            return table;
        }
        auto* query = new TFakeQuery(owner, State);
        query->Rows = &QueryRows;
        query->Live = declaration.RequestLive;
        if (declaration.Name == "QryPadresHistorial")
            query->Structure = {{"IdFuncion", ftInteger}, {"IdRegistro", ftInteger}, {"sNombre", ftString, 108}};
        else
            query->Structure = StructureOf(declaration.SchemaTable);
        if (!declaration.Source.empty()) query->Lines = {std::string(declaration.Source)};
        return query;
    }

    static std::string StripExtension(std::string_view name) {
        const auto dot = name.find('.');
        return std::string(name.substr(0, dot));
    }

    TFakeState& State;
    std::vector<std::string> Sessions;
    // Rows the temporary tables the module makes of a table name hold.
    std::map<std::string, std::vector<std::vector<Variant>>> Rows;
    // Rows the queries the module makes of a table name start with, by field name.
    std::map<std::string, std::vector<std::map<std::string, Variant>>> QueryRows;
};

// Records what the module asks of the program around it.
class TRecordingHost : public TDataModuleHost {
public:
    explicit TRecordingHost(TLog& log) : Log(log) {}

    TLog& Log;
    bool RepairEnabled = true;
    bool Finished = false;
    bool UsersWindowVisible = false;
    std::function<void()> OnRepair;
    std::string Hint;
    std::vector<std::string> ErrorLog;
    std::vector<std::string> Handled;

    std::string Directory;
    std::string DataDirectory() override { return Directory; }
    void TranslateDataModule(TComponent& module) override { Log.push_back("translate " + module.Name()); }
    void SetGridSharedResources(TDataSet& scratch) override { Log.push_back("grid resources " + scratch.Name()); }
    void SetLayoutStoreDatabase(const std::string& session, const std::string& database) override {
        Log.push_back("layouts " + session + " " + database);
    }
    bool IsRepairActionEnabled() override { return RepairEnabled; }
    void RunRepairAction() override {
        Log.push_back(std::string("repair, start-up finished ") + (Finished ? "yes" : "no"));
        if (OnRepair) OnRepair();
    }
    bool StartupFinished() override { return Finished; }
    void SetStartupFinished(bool value) override { Finished = value; }
    void TerminateApplication() override { Log.push_back("terminate"); }
    void RescheduleAlarms() override {
        Log.push_back("reschedule alarms");
        if (OnReschedule) OnReschedule();
    }
    // What the main window does on that message, when a test gives it.
    std::function<void()> OnReschedule;
    void AlarmDeactivated(int reason) override { Log.push_back("alarm deactivated " + std::to_string(reason)); }
    void RefreshAlarmsWindow() override { Log.push_back("refresh alarms window"); }
    void KeepPlannerItemsOnNextRefresh() override { Log.push_back("keep planner items"); }
    void RefreshTasksWindow() override { Log.push_back("refresh tasks window"); }
    void PostApplyOptions() override { Log.push_back("apply options"); }
    bool IsNetworkUsersWindowVisible() override { return UsersWindowVisible; }
    void SignOnNetworkMessages() override { Log.push_back("sign on"); }
    void SignOffNetworkMessages() override { Log.push_back("sign off"); }
    void LoadEventTypeIcons() override { Log.push_back("event type icons"); }
    std::string DisplayTitle() override { return "Vesora"; }
    bool WeekNumbersInDates() override { return false; }
    void CloseProtectedPagesQuery() override { Log.push_back("close protected pages"); }
    void RefreshCalendarWindow() override { Log.push_back("refresh calendar"); }
    void SetClockHint(const std::string& hint) override { Hint = hint; }
    void ProcessMessages() override { Log.push_back("process messages"); }
    // The program's clock: ClockSource when set, else Clock, else the real
    // one while Clock is 0.
    TDateTime Clock = 0;
    std::function<TDateTime()> ClockSource;
    TDateTime CurrentTime() override { return ClockSource ? ClockSource() : Clock != 0 ? Clock : Now(); }
    // Whether that clock reads a repeated wall time for the second time.
    std::function<bool()> SecondReadingSource;
    bool CurrentTimeIsSecondReading() override { return SecondReadingSource && SecondReadingSource(); }
    void HandleException(const std::exception& error, const std::string& caller) override {
        Handled.push_back(caller + ": " + error.what());
    }
    void WriteErrorLog(const std::string& message) override { ErrorLog.push_back(message); }
};

// A data module on a fresh data directory, with its log.
class TModuleFixture : public ::testing::Test {
protected:
    TModuleFixture() : Host(Log), Factory(State) {
        State.Log = &Log;
        // The program's date and time formats (times without seconds), as
        // the program sets them up before the data module is made.
        UtilSistema::DateFormats();
    }

    void SetUp() override { Make(); }

    void Make() {
        Module.reset();
        Host.Directory = Folder.Path();
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
    }

    TDataSet& Data(const std::string& name) { return Module->Dataset(name); }
    TFakeQuery& Query(const std::string& name) { return dynamic_cast<TFakeQuery&>(Data(name)); }
    TFakeTable& Table(const std::string& name) { return dynamic_cast<TFakeTable&>(Data(name)); }

    // The log from now on.
    void ClearLog() { Log.clear(); }

    TComponentLayerScope Layer;
    TTempFolder Folder;
    TLog Log;
    TFakeState State;
    TRecordingHost Host;
    TScriptedBoxes Boxes;
    TFakeFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;
};

}  // namespace vesora::testing
