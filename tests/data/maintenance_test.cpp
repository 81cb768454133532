// The maintenance runs over a data module on a fresh data directory:
// Non changes nothing, compact and repair go over every table and reopen the
// permanent datasets, and emptying a module takes its rows, history notes
// and attachments, with the calendar's queries closed and reopened around it.
#include "data/maintenance.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/data_engine.h"
#include "engine/core/engine_errors.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using Mantenimiento::EmptiableModules;
using Mantenimiento::TMaintenanceHost;

// Each callback of the host adds a word to Events, so one string shows which steps ran, how often
// and in what order. Modules and users are written with their number, as in "emptied 2;".
class TMaintenanceTest : public TEngineModuleTest {
protected:
    TMaintenanceTest() {
        MaintenanceHost.Boxes = &Boxes;
        MaintenanceHost.DataModule = Module.get();
        MaintenanceHost.CloseModules = [this] { Events += "modules;"; };
        MaintenanceHost.DeleteAutomaticLayouts = [this](int user) { Events += "layouts " + std::to_string(user) + ";"; };
        MaintenanceHost.Started = [this] { Events += "started;"; };
        MaintenanceHost.TableEmptied = [this](int module) { Events += "emptied " + std::to_string(module) + ";"; };
    }
    // Counts through a table object made for the purpose, not through the module's datasets, which
    // may be closed or hold rows read earlier.
    int Count(const std::string& table) { return Mantenimiento::MakeDataTable(table)->TotalRecordCount(); }
    // The closing notice is the last box, after any questions. An empty text stands for no box at
    // all.
    std::string LastMessage() const { return Boxes.Shown.empty() ? "" : Boxes.Shown.back().message; }

    TComunScope Unit{Boxes};
    TMaintenanceHost MaintenanceHost;
    std::string Events;
};

TEST_F(TMaintenanceTest, NonToTheQuestionDoesNothing) {
    // The second argument, true, makes the run ask first. With Non, no event is recorded, not even
    // "started;", and the emptied list of answers proves that the question was put.
    for (const auto mode : {Mantenimiento::mdSort, Mantenimiento::mdCompact, Mantenimiento::mdRepair}) {
        Boxes.Answers = {false};
        EXPECT_FALSE(Mantenimiento::RunReindex(mode, true, &Data("QryDireccion"), MaintenanceHost));
        EXPECT_EQ(Events, "");
        EXPECT_TRUE(Boxes.Answers.empty());
    }
}

TEST_F(TMaintenanceTest, CompactAndRepairGoOverEveryTableAndReopenThePermanentDatasets) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Martin")}}, {{"NOMBRE", Variant("Dubois")}}});
    // Opened beforehand, so that the run has datasets to close and bring back.
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    const struct {
        Mantenimiento::TReindexMode mode;
        const char* message;
    } cases[] = {{Mantenimiento::mdCompact, "La compression s'est bien terminée"},
                 {Mantenimiento::mdRepair, "La réparation s'est bien terminée"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Events.clear();
        Boxes.Answers = {true};
        // Compact and repair need no dataset of their own and are given nullptr, whereas the sort
        // in the next test is given the query.
        EXPECT_TRUE(Mantenimiento::RunReindex(c.mode, true, nullptr, MaintenanceHost));
        // The start is announced first, then the module windows are closed and the automatic
        // layouts deleted, for user 0.
        EXPECT_EQ(Events, "started;modules;layouts 0;");
        EXPECT_EQ(LastMessage(), c.message);
        // Also what the second pass relies on: the repair starts with the permanent datasets as
        // the compact run left them.
        EXPECT_TRUE(Module->ArePermanentDatasetsOpen());
        EXPECT_EQ(Count("BdDirecc"), 2);
    }
}

TEST_F(TMaintenanceTest, ASortStartedByTheMainWindowAsksNothing) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Martin")}}});
    Data("QryDireccion").Open();
    // With false as second argument no question is put, so no answer is scripted; the single box
    // counted below is the closing notice.
    EXPECT_TRUE(Mantenimiento::RunReindex(Mantenimiento::mdSort, false, &Data("QryDireccion"), MaintenanceHost));
    EXPECT_EQ(Events, "started;") << "a sort leaves the module windows and the layouts alone";
    EXPECT_EQ(LastMessage(), "La remise en ordre s'est bien terminée");
    EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(TMaintenanceTest, EmptyingTakesTheRowsAndAsksTwice) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Martin")}}, {{"NOMBRE", Variant("Dubois")}}});
    const auto& contacts = EmptiableModules()[0];
    // The module is picked by its place in the list, so its number is checked before anything is
    // emptied.
    ASSERT_EQ(contacts.Module, 2);
    // Non to the first question, then Oui followed by Non. Both must leave the rows in place and
    // run none of the host's steps.
    for (const std::deque<bool>& refused : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
        Boxes.Answers = refused;
        EXPECT_FALSE(Mantenimiento::EmptyModuleTable(contacts, MaintenanceHost, Mantenimiento::MakeDataTable));
        EXPECT_EQ(Count("BdDirecc"), 2);
        EXPECT_EQ(Events, "");
    }
    Boxes.Answers = {true, true};
    // Opened first, because a query that was closed would not show whether the emptying reopens
    // it.
    Data("QryDireccion").Open();
    EXPECT_TRUE(Mantenimiento::EmptyModuleTable(contacts, MaintenanceHost, Mantenimiento::MakeDataTable));
    EXPECT_EQ(Count("BdDirecc"), 0);
    EXPECT_TRUE(Data("QryDireccion").Active()) << "the module's query reopened";
    // The module windows are closed before the start is announced, the reverse of a compact or
    // repair run.
    EXPECT_EQ(Events, "modules;started;emptied 2;");
    EXPECT_EQ(LastMessage(), "La base de données \"Adresses\" a été parfaitement vidée");
}

TEST_F(TMaintenanceTest, EmptyingTheAlarmsWithTheCalendarOpenReopensItsQueries) {
    // Only one of the two calendar queries is open, so the test sees both rules: the open one is
    // closed and reopened, the other is left closed.
    Data("QryAvisosCal").Open();
    // Follow comes after the Open above, so that opening stays out of the log.
    Follow({"QryCalendario", "QryAvisosCal"});
    Boxes.Answers = {true, true};
    EXPECT_TRUE(Mantenimiento::EmptyModuleTable(EmptiableModules()[1], MaintenanceHost, Mantenimiento::MakeDataTable));
    EXPECT_TRUE(Data("QryAvisosCal").Active());
    EXPECT_FALSE(Data("QryCalendario").Active()) << "a calendar query that was closed stays closed";
    TLog calendar;
    // Other entries may stand in the log; only the opening and closing of queries are kept, in
    // their order.
    for (const std::string& entry : Log)
        if (entry.rfind("open Qry", 0) == 0 || entry.rfind("close Qry", 0) == 0) calendar.push_back(entry);
    // Exactly one close and then one open: a second reopening would fail here.
    EXPECT_EQ(calendar, (TLog{"close QryAvisosCal", "open QryAvisosCal"}));
    EXPECT_EQ(Events, "modules;started;emptied 3;");
}

// A failure is said under the box's head with its own French text: a table
// another user holds (11013) included, never the engine's English text.
TEST_F(TMaintenanceTest, AFailedEmptyingIsReportedWithoutTheSuccessMessage) {
    // A table that reports one row, so that there is something to empty, and then runs Fault where
    // the rows would be deleted.
    struct TFailing : Mantenimiento::TEmptiedTable {
        std::function<void()> Fault;
        int TotalRecordCount() override { return 1; }
        void EmptyTable() override { Fault(); }
        void OptimizeTable() override {}
    };
    const struct {
        std::function<void()> fault;
        std::string said;
    } cases[] = {
        {[] { throw Exception("table verrouillée"); }, "table verrouillée"},
        {[] {
             // The error is raised by a real engine object, so its message is the engine's own
             // text for this code with the table's name filled in.
             TDataEngine engine;
             engine.RaiseError(VDB_OSEACCES, {.TableName = "BdDiario"});
         },
         "Accès refusé à la table ou à la sauvegarde « BdDiario »"},
    };
    for (const auto& c : cases) {
        // Oui twice, to get past both questions and reach the table.
        Boxes.Answers = {true, true};
        // The factory ignores the name it is asked for and hands over the failing table. This is
        // the argument for which the other tests pass MakeDataTable.
        EXPECT_FALSE(Mantenimiento::EmptyModuleTable(EmptiableModules()[4], MaintenanceHost, [&](const std::string&) {
            auto table = std::make_unique<TFailing>();
            table->Fault = c.fault;
            return table;
        }));
        // rfind with position 0 only matches at the beginning: the box must open with this head,
        // and the cause may stand anywhere after it.
        EXPECT_EQ(LastMessage().rfind("Une erreur s'est produite en vidant la base de données \"Journal\"", 0), 0u);
        EXPECT_NE(LastMessage().find(c.said), std::string::npos) << LastMessage();
        EXPECT_EQ(LastMessage().find("Engine Error"), std::string::npos) << LastMessage();
    }
}

}  // namespace
}  // namespace vesora::testing
