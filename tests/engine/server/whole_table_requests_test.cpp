// The requests that work on a whole table through the project's own client:
// restructuring with progress and the data-lost question, verifying and
// repairing with their steps and log lines, upgrading, emptying, optimising,
// copying and saving a statement's result as a table. Each is also done on a
// local session over a table of its own with the same records, and both
// must end alike; the copies and saved results keep to the create right of
// the database they land in and to plain table names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

// What the handlers of one operation saw.
struct TSeen {
    // The handlers only count calls. The tests ask whether Progress and Steps are above zero,
    // never how many reports came, so the two sides may report at different intervals.
    int Progress = 0;
    int Steps = 0;
    std::vector<std::string> StepTexts;
    std::vector<std::string> Log;
    int Losses = 0;
    // The answer given to every data-lost question of the operation, so one TSeen either accepts
    // all losses or stops at the first.
    bool Go = true;

    // The cursor is given this object's address as the handlers' context. The TSeen must therefore
    // stay alive and in place while the cursor runs any operation that reports, and each operation
    // needs a new one if its counts are to stand alone.
    void Install(TDataCursor& cursor) {
        cursor.SetProgressHandler(this, [](void* context, int32_t) { ++static_cast<TSeen*>(context)->Progress; });
        cursor.SetStepProgressHandler(this, [](void* context, const std::string& text, int32_t) {
            auto& seen = *static_cast<TSeen*>(context);
            ++seen.Steps;
            // Runs of the same text are folded into one entry: reports A, A, B leave A, B. A text
            // that comes back after another one is recorded again, so the list shows the phases in
            // order.
            if (seen.StepTexts.empty() || seen.StepTexts.back() != text) seen.StepTexts.push_back(text);
        });
        cursor.SetLogHandler(this, [](void* context, const std::string& text) {
            static_cast<TSeen*>(context)->Log.push_back(text);
        });
        // The last reference parameter is left unnamed and unwritten, so the value the engine put
        // there stands; only the go answer is decided here.
        cursor.SetDataLostHandler(this, [](void* context, TDataLossCause, const std::string&, bool& go, bool&) {
            auto& seen = *static_cast<TSeen*>(context);
            ++seen.Losses;
            go = seen.Go;
        });
    }
};

// The definition a table's open cursor shows, to be changed and handed back.
TTableDefinition DefinitionOf(TDataCursor& cursor) {
    TTableDefinition definition;
    definition.Fields = cursor.FieldDescs();
    definition.SecondaryIndexCount = cursor.GetSecondaryIndexCount();
    // The bound is inclusive because slot 0 lies outside the count of secondary indexes: with one
    // secondary index, slots 0 and 1 are filled.
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        definition.Indexes[static_cast<std::size_t>(n)] = cursor.GetIndexDesc(n);
    // The text index has a slot of its own, apart from the numbered ones, and would be missing
    // from the definition without this copy.
    definition.Indexes[TextIndex] = cursor.GetIndexDesc(TextIndex);
    definition.LocaleID = cursor.GetLocaleID();
    definition.IndexPageSize = cursor.GetIndexPageSize();
    definition.BlobBlockSize = cursor.GetBlobBlockSize();
    definition.Description = cursor.GetDescription();
    definition.LastAutoIncValue = -1;
    return definition;
}

// Runs the step; its outcome, or the engine error it raised.
template <typename Step>
std::string Outcome(Step step) {
    // Turning the error into text lets a failure on one side be compared with a result or a
    // failure on the other. Only engine errors are caught; any other exception leaves the function
    // and fails the test.
    try {
        return step();
    } catch (const EVdbEngineError& error) {
        return "error " + std::to_string(error.ErrorCode);
    }
}

// Holds two directories over equal tables, Remote reached through the served client and Local
// through an engine in this process. A step written against a TDataDirectory can thus run on both
// without knowing which side it is on, and neither run touches the other's records.
class WholeTableRequests : public TMainPort {
protected:
    WholeTableRequests() : Ana(Harness, "ana"), LocalEngine(TableEngine()) {
        const std::string localFolder = Harness.Folder("local");
        MakeServedTable(localFolder, "Clientes");
        TDataSession& local = *LocalEngine->CreateSession();
        // The private folder is made on disk before the session is pointed at it, and lies apart
        // from the folder that holds the table.
        std::filesystem::create_directories(Harness.Folder("local_private"));
        local.SetPrivateDir(Harness.Folder("local_private"));
        Local = local.OpenDataDirectory("", localFolder);
        Remote = &Ana.Open("Datos");
        // Both tables get the same records in the same order. That order, Rosa Ana Luis, differs
        // from the order by name, Ana Luis Rosa, so a listing shows whether an index was followed.
        // Each cursor closes at the end of its round, leaving the table free for exclusive use.
        for (TDataDirectory* side : {Remote, Local}) {
            auto cursor = OpenOn(*side);
            Append(*cursor, "Rosa", 30, "nota de Rosa");
            Append(*cursor, "Ana", 41);
            Append(*cursor, "Luis", 25);
        }
    }

    static std::unique_ptr<TDataCursor> OpenOn(TDataDirectory& directory, const std::string& table = "Clientes",
                                               bool exclusive = false) {
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName(table);
        // Exclusive has to be set before the cursor is opened, since opening is what takes hold of
        // the table.
        cursor->Exclusive = exclusive;
        cursor->OpenCursor();
        return cursor;
    }
    // A closed cursor naming the table, exclusive: what a named operation works through.
    static std::unique_ptr<TDataCursor> Named(TDataDirectory& directory, const std::string& table = "Clientes") {
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName(table);
        cursor->Exclusive = true;
        return cursor;
    }
    // The table's fields and its records in the order of an index, by name.
    static std::string Contents(TDataDirectory& directory, const std::string& table = "Clientes",
                                const std::string& index = "") {
        // The result is one line such as "Nombre,Edad,Nota, | Rosa/30 Ana/41 Luis/25". Every field
        // name is followed by a comma, the last one too, and expected texts must keep it. Of the
        // records only Nombre and Edad are shown; Nota appears by its field name alone.
        auto cursor = OpenOn(directory, table);
        cursor->SetIndexName(index);
        std::ostringstream text;
        for (const TFieldDesc& field : cursor->FieldDescs()) text << field.GetName() << ",";
        text << " |";
        for (auto& bytes : WalkForward(*cursor)) {
            // The walk yields raw record bytes; putting them into a row built on the same cursor
            // lets the fields be read by name.
            TRow row(*cursor);
            row.Bytes = bytes;
            text << " " << row.GetText("Nombre");
            // The age is optional because the alter test drops Edad and then lists the table; the
            // names alone are shown in that case.
            if (cursor->FieldExists("Edad")) text << "/" << row.GetInt("Edad");
        }
        return text.str();
    }

    // The step on the server's side and on the local one; both must end alike.
    template <typename Step>
    std::string Both(Step step) {
        // The step runs twice, first on the server's side and then on the local one, so anything
        // it captures must bear a second run. The same engine error on both sides counts as alike,
        // which is why callers that expect success must also check the returned text.
        const std::string there = Outcome([&] { return step(*Remote); });
        const std::string here = Outcome([&] { return step(*Local); });
        EXPECT_EQ(there, here);
        return there;
    }

    TServedClient Ana;
    std::unique_ptr<TDataEngine> LocalEngine;
    // Both pointers are borrowed: the fixture never deletes the directories, which were opened
    // through sessions of Ana and of LocalEngine. They are filled in the constructor's body, after
    // those two members exist.
    TDataDirectory* Remote = nullptr;
    TDataDirectory* Local = nullptr;
};

TEST_F(WholeTableRequests, AlterReportsProgressAndAsksTheClientAboutLostData) {
    // Edad goes: each record holding an age asks whether to go on.
    struct TCase {
        bool Go;
        const char* Expected;
    };
    // The refusing case must come first. It leaves Edad in place, so the accepting case still
    // finds three ages to lose: one question when the answer is stop, three when it is go on. The
    // other way round, Edad would be gone before the refusal was tried.
    const TCase cases[] = {
        {false, "altered 0 losses 1 progress 1 | Nombre,Edad,Nota, | Ana/41 Luis/25 Rosa/30"},
        {true, "altered 1 losses 3 progress 1 | Nombre,Nota, | Ana Luis Rosa"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Go ? "go on" : "stop");
        const std::string outcome = Both([&](TDataDirectory& directory) {
            // The open cursor is a temporary that dies at the end of this statement. The table is
            // closed again before the exclusive cursor below goes to work on it.
            TTableDefinition definition = DefinitionOf(*OpenOn(directory));
            // The fields are Nombre, Edad, Nota, so position 1 is Edad.
            definition.Fields.erase(definition.Fields.begin() + 1);
            auto cursor = Named(directory);
            TSeen seen{.Go = c.Go};
            seen.Install(*cursor);
            const bool altered = cursor->AlterTable(definition, true);
            // Listing through IndNombre checks the index along with the records: Ana Luis Rosa is
            // not the order in which they were added.
            return "altered " + std::to_string(altered) + " losses " + std::to_string(seen.Losses) + " progress " +
                   std::to_string(seen.Progress > 0) + " | " + Contents(directory, "Clientes", "IndNombre");
        });
        EXPECT_EQ(outcome, c.Expected);
    }
}

TEST_F(WholeTableRequests, VerifyRepairAndUpgradeReportStepsAndLogLines) {
    const std::string outcome = Both([](TDataDirectory& directory) {
        std::ostringstream text;
        // Each operation gets its own cursor and its own TSeen, so the steps and log lines of one
        // pass cannot show up under the next. A log line without " at " is kept whole, since the
        // search then yields npos.
        const auto run = [&](const char* what, const std::function<std::string(TDataCursor&)>& work) {
            auto cursor = Named(directory);
            TSeen seen;
            seen.Install(*cursor);
            // The order within this statement matters: the operands of << are evaluated from left
            // to right since C++17, so the work is finished before Steps is read. The comparison
            // prints 1 or 0 instead of the count.
            text << what << " " << work(*cursor) << " steps " << (seen.Steps > 0) << " log";
            // Without the time of day, which may tick between the two sides.
            for (const std::string& line : seen.Log) text << " [" << line.substr(0, line.find(" at ")) << "]";
            text << " phases";
            for (const std::string& phase : seen.StepTexts) text << " <" << phase << ">";
            text << "; ";
        };
        run("verify", [](TDataCursor& c) { return std::to_string(c.RepairTable({.VerifyOnly = true})); });
        run("repair", [](TDataCursor& c) { return std::to_string(c.RepairTable({.ForceIndexRebuild = true})); });
        // The upgrade gives no result that is used here, so "done" only tells that it returned
        // without an error.
        run("upgrade", [](TDataCursor& c) {
            c.UpgradeTable();
            return std::string("done");
        });
        return text.str() + Contents(directory, "Clientes", "IndNombre");
    });
    // A sound table: each pass logs its phases, the forced repair rebuilds
    // the indexes, the current table is not upgraded.
    for (const char* part : {"verify 1 steps 1 log [Verification of table Clientes started]",
                             "repair 1 steps 1 log [Repair of table Clientes started]",
                             "<Rebuilding indexes>; upgrade done steps 0 log [Clientes is already",
                             "| Ana/41 Luis/25 Rosa/30"})
        EXPECT_NE(outcome.find(part), std::string::npos) << part << " in " << outcome;
}

TEST_F(WholeTableRequests, NamedOperationsNeedTheirRightsAPlainNameAndAClosedTable) {
    // Each operation is refused to a user lacking its right, and the table
    // keeps its name, fields and records.
    const std::string before = "Nombre,Edad,Nota, | Rosa/30 Ana/41 Luis/25";
    struct TCase {
        const char* Name;
        uint32_t Right;
        std::function<void(TDataDirectory&)> Work;
    };
    for (const TCase& c : std::vector<TCase>{
             {"repair", RightMaintainTable, [](TDataDirectory& d) { Named(d)->RepairTable({}); }},
             {"upgrade", RightMaintainTable, [](TDataDirectory& d) { Named(d)->UpgradeTable(); }},
             {"optimize", RightMaintainTable, [](TDataDirectory& d) { Named(d)->OptimizeTable("IndNombre", true); }},
             {"alter", RightAlterTable,
              [](TDataDirectory& d) {
                  // The definition is read with an ordinary open, for which the user still has the
                  // rights, so the refusal expected below comes from the alter itself.
                  TTableDefinition narrower = DefinitionOf(*OpenOn(d));
                  narrower.Fields.pop_back();
                  Named(d)->AlterTable(narrower, true);
              }},
             {"rename", RightRenameTable, [](TDataDirectory& d) { Named(d)->RenameTable("Archivo"); }},
         }) {
        SCOPED_TRACE(c.Name);
        // The right constants are bit numbers, not masks: a right numbered 3 would clear the bit
        // of value 8. The whole mask is set anew in each round, so the right withheld in the round
        // before is back and only one is lacking at a time.
        ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector", AllDatabaseRights & ~(1u << c.Right)));
        // The client connects after the change of rights, so the test does not depend on how a
        // session already open would take the change.
        TServedClient lector(Harness, "lector");
        TDataDirectory& datos = lector.Open("Datos");
        EXPECT_EQ(ErrorCodeOf([&] { c.Work(datos); }), VDB_REMOTENOTAUTH);
        std::vector<std::string> names;
        datos.GetTableNames(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Archivo"), 0);
        EXPECT_EQ(Contents(datos), before);
    }

    // A table name with a folder (which the project's client never sends)
    // is refused before anything is touched.
    for (const std::string name : {"../Clientes", "sub/Clientes", "..\\Clientes"}) {
        SCOPED_TRACE(name);
        // The cursor supplies a live handle, and the bad name goes only into the request's text.
        // What is refused is therefore the name and not the handle.
        const auto cursor = Named(*Remote);
        // The second number is how many flags follow the name in that request. All are sent, so
        // the request is complete and the expected code can be laid to the name.
        for (const auto& [code, flags] :
             std::vector<std::pair<uint16_t, int>>{{REQUEST_REPAIRTABLE, 5}, {REQUEST_UPGRADETABLE, 2}}) {
            TRemoteCall call(Ana.Session(), code);
            call.AddInt32(cursor->GetRemoteHandle()).AddText(name);
            for (int i = 0; i < flags; ++i) call.AddBool(false);
            EXPECT_EQ(ErrorCodeOf([&] { call.Execute(); }), VDB_REMOTEINVREQUEST);
        }
        // This request is laid out differently, with an index name between the table name and its
        // two flags, so it cannot share the loop above.
        TRemoteCall optimize(Ana.Session(), REQUEST_OPTIMIZETABLE);
        optimize.AddInt32(cursor->GetRemoteHandle()).AddText(name).AddText("").AddBool(true).AddBool(false);
        EXPECT_EQ(ErrorCodeOf([&] { optimize.Execute(); }), VDB_REMOTEINVREQUEST);
    }
    // Another cursor holding the table open keeps the named operation away.
    auto reader = OpenOn(*Remote);
    // Only the presence of an error is required here, not a particular code.
    EXPECT_NE(ErrorCodeOf([&] { Named(*Remote)->OptimizeTable("", true); }), 0u);
    reader.reset();
    // No step of this test works on the local table, so it serves as the reference for what the
    // remote one must still hold.
    EXPECT_EQ(Contents(*Remote, "Clientes", "IndNombre"), Contents(*Local, "Clientes", "IndNombre"));
}

TEST_F(WholeTableRequests, EmptyAndOptimizeEndAsOnALocalSession) {
    // Optimised in name order, the records lie in that order.
    Both([](TDataDirectory& directory) {
        auto cursor = Named(directory);
        TSeen seen;
        seen.Install(*cursor);
        // A result of 0 or 3 is left out of the outcome, so the sides may differ between those
        // two. Any other number, say 2, is added as " written 2" and shows up in the comparison.
        const int32_t written = cursor->OptimizeTable("IndNombre", true);
        return "progress " + std::to_string(seen.Progress > 0) + " | " + Contents(directory) +
               (written == 0 || written == 3 ? "" : " written " + std::to_string(written));
    });
    // The listing without an index was only compared between the sides above; this one fixes what
    // the records must be.
    EXPECT_EQ(Contents(*Remote, "Clientes", "IndNombre"), "Nombre,Edad,Nota, | Ana/41 Luis/25 Rosa/30");
    // The reply of an empty carries the cursor's state: no records left.
    const std::string emptied = Both([](TDataDirectory& directory) {
        auto cursor = OpenOn(directory, "Clientes", true);
        cursor->EmptyTable();
        // The count is read from the cursor that did the emptying, without reopening it, and the
        // append after it shows that the same cursor can still write.
        std::string outcome = "count " + std::to_string(cursor->GetRecordCount());
        Append(*cursor, "Eva", 22);
        // The exclusive cursor has to be closed before Contents opens the table a second time. The
        // count is already kept as text by then.
        cursor.reset();
        return outcome + " | " + Contents(directory);
    });
    EXPECT_EQ(emptied, "count 0 | Nombre,Edad,Nota, | Eva/22");
    // Without the delete right nothing is emptied.
    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector",
                                                           AllDatabaseRights & ~(1 << RightDeleteData)));
    TServedClient lector(Harness, "lector");
    // The exclusive open itself must succeed: the missing right counts only when the table is to
    // be emptied. Eva's record, added above, is the one still counted at the end.
    auto cursor = OpenOn(lector.Open("Datos"), "Clientes", true);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->EmptyTable(); }), VDB_REMOTENOTAUTH);
    EXPECT_EQ(cursor->GetRecordCount(), 1);
}

// Adds a second database in which ana may read but not create, so that a refusal can come from the
// target while the source allows everything. Its folder starts empty, and the tests check that it
// stays so.
class TargetRights : public WholeTableRequests {
protected:
    TargetRights() {
        // Otra: ana may read there, never create.
        std::filesystem::create_directories(Harness.Folder("db_Otra"));
        bool invalid = false;
        EXPECT_TRUE(Harness.Configuration().AddDatabase("Otra", "", Harness.Folder("db_Otra"), invalid));
        EXPECT_TRUE(Harness.Configuration().AddDatabaseUser("Otra", "ana", ReadOnlyRights));
    }
    // The names are sorted so that they can be compared with a fixed list, whatever order the
    // directory gives them in.
    std::vector<std::string> TablesOf(TDataDirectory& directory) {
        std::vector<std::string> names;
        directory.GetTableNames(names);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TargetRights, CopiesLandOnlyWhereTheUserMayCreate) {
    // Into its own database and into "Memory", as a local session copies.
    Both([&](TDataDirectory& directory) {
        auto cursor = OpenOn(directory);
        cursor->SetIndexName("IndNombre");
        TSeen seen;
        seen.Install(*cursor);
        // This copy is read through IndNombre further down, so it has to bring the index along
        // with the records.
        cursor->CopyTable("", "Copia", true);
        cursor->CopyTable("Memory", "EnMemoria", false);
        TDataDirectory* memory = directory.Session.OpenDataDirectory("Memory", "");
        // The text is taken before the memory directory is closed, because the listing needs that
        // directory open.
        const std::string copied = Contents(directory, "Copia") + " / " + Contents(*memory, "EnMemoria");
        directory.Session.CloseDataDirectory(memory);
        // Asking the source cursor for its count after both copies shows that it is still open and
        // usable.
        return "state " + std::to_string(cursor->GetRecordCount()) + " progress " +
               std::to_string(seen.Progress > 0) + " | " + copied;
    });
    EXPECT_EQ(Contents(*Remote, "Copia", "IndNombre"), "Nombre,Edad,Nota, | Ana/41 Luis/25 Rosa/30");

    struct TCase {
        const char* What;
        std::string User;
        std::string Database;
        std::string Table;
        uint32_t Expected;
    };
    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector",
                                                           AllDatabaseRights & ~(1 << RightCreateTable)));
    // Each case breaks one rule and leaves the rest in order. The name Copia2 is used by refused
    // copies only, so finding it anywhere on disk afterwards means that one of them left something
    // behind.
    const std::vector<TCase> cases = {
        {"no create right on the source's database", "lector", "", "Copia2", VDB_REMOTENOTAUTH},
        {"no create right on the target database", "ana", "Otra", "Copia2", VDB_REMOTENOTAUTH},
        {"unknown target database", "ana", "Ninguna", "Copia2", VDB_REMOTENODB},
        {"a folder as the target database", "ana", Harness.Folder("db_Otra"), "Copia2", VDB_REMOTENODB},
        {"a target name with a folder", "ana", "", "../Copia2", VDB_REMOTEINVREQUEST},
        {"a target name with a backslash", "ana", "Memory", "a\\Copia2", VDB_REMOTEINVREQUEST},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TServedClient client(Harness, c.User);
        auto cursor = OpenOn(client.Open("Datos"));
        EXPECT_EQ(ErrorCodeOf([&] { cursor->CopyTable(c.Database, c.Table, true); }), c.Expected);
        // The same cursor is read again after the refusal; three names mean that neither the
        // session nor the source table suffered.
        EXPECT_EQ(Names(*cursor).size(), 3u) << "the session serves on";
    }
    EXPECT_EQ(TablesOf(*Remote), (std::vector<std::string>{"Clientes", "Copia"}));
    EXPECT_TRUE(std::filesystem::is_empty(Harness.Folder("db_Otra")));
    // The walk goes through the subfolders as well, since a target such as "../Copia2" would land
    // beside the database's folder and not in it, where a list of tables would miss it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Harness.Folder("")))
        EXPECT_EQ(entry.path().string().find("Copia2"), std::string::npos) << entry.path();
}

TEST_F(TargetRights, SavedResultsNeedTheCreateRightAndAPlainName) {
    const auto save = [](TDataDirectory& directory, const std::string& database, const std::string& table) {
        TQueryStatement statement(directory);
        // Of the ages 30, 41 and 25 the condition keeps the first two, so the saved table holds
        // Rosa and Ana.
        statement.PrepareStmt("SELECT Nombre, Edad FROM Clientes WHERE Edad > 26", 1, 1);
        statement.ExecuteStmt({}, {});
        int progress = 0;
        // The handler is set after the statement has run, so the count covers the saving alone. It
        // points at a local variable, which is good only until this function returns.
        statement.SetProgressHandler(&progress, [](void* context, int32_t) { ++*static_cast<int*>(context); });
        statement.SaveResult(database, table, true);
        return "progress " + std::to_string(progress > 0);
    };
    const std::string saved = Both([&](TDataDirectory& directory) {
        const std::string outcome = save(directory, "", "Mayores");
        return outcome + " | " + Contents(directory, "Mayores");
    });
    EXPECT_EQ(saved, "progress 1 | Nombre,Edad, | Rosa/30 Ana/41");

    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector",
                                                           AllDatabaseRights & ~(1 << RightCreateTable)));
    struct TCase {
        const char* What;
        std::string User;
        std::string Database;
        std::string Table;
        uint32_t Expected;
    };
    // Each user here may still read Clientes, so the query inside save succeeds and the expected
    // error comes from saving its result.
    const std::vector<TCase> cases = {
        {"no create right on the statement's database", "lector", "", "Mayores2", VDB_REMOTENOTAUTH},
        {"no create right on the target database", "ana", "Otra", "Mayores2", VDB_REMOTENOTAUTH},
        {"a name with a folder", "ana", "", "../../Mayores2", VDB_REMOTEINVREQUEST},
        {"a name with a backslash", "ana", "", "sub\\Mayores2", VDB_REMOTEINVREQUEST},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TServedClient client(Harness, c.User);
        TDataDirectory& datos = client.Open("Datos");
        EXPECT_EQ(ErrorCodeOf([&] { save(datos, c.Database, c.Table); }), c.Expected);
        // Checked after every case, so a table left behind is reported under the case that made
        // it. Mayores is the one saved successfully above.
        EXPECT_EQ(TablesOf(datos), (std::vector<std::string>{"Clientes", "Mayores"}));
    }
    // A statement's result, whose own folder carries every right, copies
    // into its database only with the right to create tables there.
    TServedClient lector(Harness, "lector");
    TDataDirectory& datos = lector.Open("Datos");
    TQueryStatement statement(datos);
    statement.PrepareStmt("SELECT Nombre, Edad FROM Clientes ORDER BY Edad", 1, 1);
    statement.ExecuteStmt({}, {});
    // This must stop the test when there is no result cursor, because the next line dereferences
    // it.
    ASSERT_NE(statement.GetResultCursor(), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { statement.GetResultCursor()->CopyTable("", "Mayores3", true); }), VDB_REMOTENOTAUTH);
    EXPECT_EQ(TablesOf(datos), (std::vector<std::string>{"Clientes", "Mayores"}));
    EXPECT_TRUE(std::filesystem::is_empty(Harness.Folder("db_Otra")));
}

}  // namespace
}  // namespace vesora::testing
