// Database utilities on the engine's own table and query components: repair
// and compaction by a file mask over real table files (the engine writes its
// extensions in lower case), a locale change that keeps the table, states
// saved and put back, physical counts, and SQL texts the engine reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "foundation/util_vdb.h"
#include "foundation/vdb_components.h"
#include "platform/db/field.h"
#include "scripted_boxes.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using testing::TFieldSpec;

// Fixture over real table files in Dir.Path. Tests build their tables with MakeNames or Create,
// run a UtilVdb routine on them, then look at the files, at the rows read back through the engine,
// and at two separate channels: errors land in `reported`, message boxes in `boxes`. A failure
// expected in one channel should leave the other as it was.
class UtilVdbEngine : public testing::DataSetTest {
protected:
    // The reporter is shared by the whole process and the lambda holds `this`. The exception
    // itself is dropped and its text kept, so the expectations below do not depend on the engine's
    // own error wording.
    UtilVdbEngine() {
        UtilVdb::SetErrorReporter([this](const std::exception& e, const std::string& text) {
            reported.push_back(text);
            (void)e;
        });
    }
    // Has to undo the constructor: a reporter left behind would write into a destroyed fixture on
    // the next reported error.
    ~UtilVdbEngine() override { UtilVdb::SetErrorReporter(nullptr); }

    // A table of names with an index on them; with deleted rows, a table to compact.
    void MakeNames(const std::string& table, const std::vector<std::string>& names, int deleted = 0) {
        // Id numbers the rows in the order the names are given, starting at 1; tests that look a
        // row up by Id count on this.
        Create(table, {{"Id", ftAutoInc}, {"Nom", ftString, 40}}, {{"IndNom", "Nom", {}, ""}});
        auto open = Open(table);
        for (const std::string& name : names) AppendValues(*open, {"Nom"}, {Variant(name)});
        open->First();
        // Delete removes the current record and the next one takes its place, so the first names
        // go: {"a", "b", "c", "d"} with 2 deleted leaves "c" and "d".
        for (int i = 0; i < deleted; ++i) open->Delete();
    }
    // The data header's record count, written outside the engine: the table
    // is then unsound until a repair.
    void Damage(const std::string& table) {
        // Both `in` and `out` are needed: `out` alone would empty the file, and the four bytes
        // would then be all that is left of the table.
        std::fstream file(Dir.File(table + ".dat"), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(41);
        // Far more than the one or three rows these tables hold, so the header contradicts the
        // file.
        const int32_t count = 1000;
        file.write(reinterpret_cast<const char*>(&count), 4);
    }
    // The answer comes from a repair run: false means that damage was found. Asking therefore also
    // mends the table, so one Damage can be observed once.
    bool Sound(const std::string& table) { return Table(table)->RepairTable(); }
    // The comparison includes the dot and respects case, so Files(".dbk") also proves that the
    // extension was written in lower case.
    std::vector<std::string> Files(const std::string& extension) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir.Path))
            if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
        // A directory walk has no defined order; the sort makes the result comparable with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<TVdbQuery> Query(const std::string& sql) {
        auto query = std::make_unique<TVdbQuery>(nullptr);
        query->SetDatabaseName(Dir.Path);
        query->SetSQL(sql);
        return query;
    }

    // Both values start at -1, so a bar that was not driven cannot be mistaken for one that was
    // set to zero.
    struct TBar : UtilVdb::TProgress {
        int max = -1, pos = -1;
        void SetRange(int, int b) override { max = b; }
        void SetPosition(int p) override { pos = p; }
        int Position() const override { return pos; }
        int Maximum() const override { return max; }
    };

    testing::TScriptedBoxes boxes;
    std::vector<std::string> reported;
};

TEST_F(UtilVdbEngine, RepairByMaskStopsAtTheSecondOfThreeAndLeavesTheThird) {
    for (const char* name : {"BdAvisos", "BdDirecc", "BdTareas"}) MakeNames(name, {"a", "b", "c"});
    // The first and third tables are damaged as markers: whether the damage is still there
    // afterwards tells how far the run got. The second stays sound, so that its failure can come
    // from nothing but the open holder.
    Damage("BdAvisos");
    Damage("BdTareas");
    // Another dataset holds the second: it cannot be had exclusively.
    auto holder = Open("BdDirecc");
    TBar bar;
    const UtilVdb::TMaintenanceDatabase database{"", Dir.Path};
    EXPECT_FALSE(UtilVdb::RepairTablesByMask(boxes, database, Dir.File("*.DAT"), &bar));
    EXPECT_EQ(reported, (std::vector<std::string>{"Erreur en réparant le fichier \"BdDirecc\""}));
    EXPECT_EQ(bar.max, 3);
    // The run stopped at the second of three tables, yet the bar stands at 3: a failure also
    // brings it to its maximum.
    EXPECT_EQ(bar.pos, 3);
    // Needed for the second run below as well: "bd*.dat" takes BdDirecc again, and a holder still
    // open would make it fail.
    holder->Close();
    EXPECT_TRUE(Sound("BdAvisos")) << "the first was repaired";
    EXPECT_FALSE(Sound("BdTareas")) << "the third was not touched";

    // Any file name is a table name, also one a component could not be named after.
    MakeNames("Bd 2024 été", {"d"});
    Damage("Bd 2024 été");
    // Drops the entry of the failed run, so that the check below speaks of the second run alone.
    reported.clear();
    EXPECT_TRUE(UtilVdb::RepairTablesByMask(boxes, database, Dir.File("bd*.dat"), nullptr));
    EXPECT_TRUE(Sound("Bd 2024 été"));
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(UtilVdbEngine, CompactByMaskThenTheBackupCopiesGoWhateverTheirCase) {
    MakeNames("BdAvisos", {"a", "b", "c", "d"}, 2);
    MakeNames("BdDirecc", {"e", "f", "g"}, 1);
    MakeNames("Autre", {"h"}, 0);
    // Taken while the two deleted records still occupy room in the file; compaction has to bring
    // the size below this.
    const auto before = fs::file_size(Dir.File("BdAvisos.dat"));
    // Through a declared database component, as the program holds it.
    TVdbDatabase database(nullptr);
    database.SetDatabaseName("Datos");
    database.SetDirectory(Dir.Path);
    // For a local session the description carries the component's database name, "Datos", and not
    // its folder; the tables are then reached through the component declared here.
    const UtilVdb::TMaintenanceDatabase maintained = UtilVdb::MaintenanceDatabaseOf(database);
    EXPECT_FALSE(maintained.Remote);
    EXPECT_EQ(maintained.DatabaseName, "Datos");
    EXPECT_TRUE(UtilVdb::CompactTablesByMask(boxes, maintained, Dir.File("BD*.DAT"), nullptr,
                                             /*suppressBackups=*/false));
    EXPECT_LT(fs::file_size(Dir.File("BdAvisos.dat")), before);
    EXPECT_EQ(Column(*Open("BdAvisos"), "Nom"), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(Column(*Open("BdDirecc"), "Nom"), (std::vector<std::string>{"f", "g"}));
    // "BD*.DAT" leaves out Autre, so two copies are expected from three tables. Copies exist at
    // all because suppressBackups is false.
    EXPECT_EQ(Files(".dbk"), (std::vector<std::string>{"BdAvisos.dbk", "BdDirecc.dbk"}))
        << "the engine keeps copies in lower case, and only of the tables the mask took";
    // An assertion on purpose: without index copies at this point, the check that they are gone
    // would pass without proving anything.
    ASSERT_FALSE(Files(".ibk").empty());

    // The mask "*" stands for the copies of every table in the folder. The tables' own files must
    // survive, which the read of BdAvisos below confirms.
    UtilVdb::DeleteObsoleteBackupCopies(boxes, Dir.Path, "*", /*wipe=*/false);
    EXPECT_TRUE(Files(".dbk").empty());
    EXPECT_TRUE(Files(".ibk").empty());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(Column(*Open("BdAvisos"), "Nom"), (std::vector<std::string>{"c", "d"})) << "the tables stay";

    // A mask that matches nothing is a failure told to the user in a box, not an error handed to
    // the reporter.
    EXPECT_FALSE(UtilVdb::CompactTablesByMask(boxes, {"", Dir.Path}, Dir.File("*.xyz"), nullptr, true));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Il n'existe pas de fichiers associés avec le masque\r\"" + Dir.File("*.xyz") + "\"");
}

TEST_F(UtilVdbEngine, ADatabaseOfARemoteSessionIsMaintainedByTheServersTableList) {
    TVdbSession remote(nullptr);
    remote.SetSessionName("Distante");
    remote.SetSessionType(stRemote);
    TVdbDatabase database(&remote);
    database.SetDatabaseName("Ventas");
    // The database was given no session name of its own; being built on the remote session is
    // enough for "Distante" to be found. The table list is tested for presence and not called, so
    // the test needs no server.
    const UtilVdb::TMaintenanceDatabase maintained = UtilVdb::MaintenanceDatabaseOf(database);
    EXPECT_TRUE(maintained.Remote);
    EXPECT_TRUE(maintained.RemoteTableNames) << "asked of the server when the routine runs";
    EXPECT_EQ(maintained.SessionName, "Distante");
    EXPECT_EQ(maintained.DatabaseName, "Ventas");
}

TEST_F(UtilVdbEngine, DeleteTablesInFolderTakesEveryTableAndNothingElse) {
    MakeNames("BdAvisos", {"a"});
    MakeNames("BdDirecc", {"b"});
    std::ofstream(Dir.File("Notes.txt")) << "x";
    UtilVdb::DeleteTablesInFolder(Dir.Path);
    EXPECT_TRUE(Files(".dat").empty());
    EXPECT_TRUE(Files(".idx").empty());
    EXPECT_EQ(Files(".txt"), (std::vector<std::string>{"Notes.txt"}));
    // A plain directory walk throws on a folder that does not exist; the routine has to treat it
    // as a folder without tables.
    EXPECT_NO_THROW(UtilVdb::DeleteTablesInFolder(Dir.File("missing")));
}

TEST_F(UtilVdbEngine, PhysicalCountOfAQuerysOrATablesTableWhileTheyAreOpen) {
    MakeNames("BdDirecc", {"a", "b", "c", "d", "e"}, 1);
    // Five names less the deleted "a" leave b, c, d and e. The condition keeps d and e, so the
    // query counts 2 while the table physically holds 4; the two numbers cannot be confused.
    auto query = Query("select *\rfrom BdDirecc\rwhere Nom > 'c'");
    query->SetName("QryDirecc");
    query->Open();
    EXPECT_EQ(query->RecordCount(), 2);
    EXPECT_EQ(UtilVdb::Num_Registros_Fisicos_Bd(boxes, *query), 4) << "the deleted record aside";
    auto table = Open("BdDirecc");
    table->SetFilter("Nom = 'b'");
    // The filter would leave one row, "b"; a count taken through the dataset itself would answer 1
    // instead of 4.
    table->SetFiltered(true);
    EXPECT_EQ(UtilVdb::Num_Registros_Fisicos_Bd(boxes, *table), 4) << "the filter aside";
    EXPECT_TRUE(boxes.Shown.empty());

    // Without a "from" there is no table to count. The answer is -1, which no real count can be,
    // and the box names the component.
    auto nameless = Query("select 1");
    nameless->SetName("QryRien");
    EXPECT_EQ(UtilVdb::Num_Registros_Fisicos_Bd(boxes, *nameless), -1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "UtilVdb.Num_Registros_Fisicos_Bd no encontramos nombre de Bd:\rQryRien");
}

TEST_F(UtilVdbEngine, ALocaleChangeKeepsVersionsPasswordAndRows) {
    TVdbTable::TTableAttributes attributes;
    attributes.LocaleID = 1036;
    attributes.UserMajorVersion = 7;
    attributes.UserMinorVersion = 3;
    attributes.Encrypted = true;
    attributes.Password = "clé secrète";
    attributes.Description = "Carnet d'adresses";
    attributes.LastAutoIncValue = 500;
    Create("BdDirecc", {{"Id", ftAutoInc}, {"Nom", ftString, 40}}, {{"IndNom", "Nom", {}, ""}}, attributes);
    // The session has to know the password before the encrypted table is first opened; Open below
    // gives none.
    Default.AddPassword("clé secrète");
    {
        // The inner scope ends the life of this dataset before the locale changes, because an open
        // table cannot be altered.
        auto table = Open("BdDirecc");
        for (const char* name : {"Émile", "zoé", "Eric", "éa"}) AppendValues(*table, {"Nom"}, {Variant(name)});
    }
    auto table = Table("BdDirecc");
    UtilVdb::ChangeTableLocale(*table, 0, /*keepBackups=*/true);
    EXPECT_TRUE(reported.empty()) << (reported.empty() ? "" : reported[0]);
    EXPECT_EQ(table->GetLocaleID(), 0);
    EXPECT_EQ(table->GetUserMajorVersion(), 7);
    EXPECT_EQ(table->GetUserMinorVersion(), 3);
    EXPECT_TRUE(table->IsEncrypted());
    EXPECT_EQ(table->GetPassword(), "clé secrète");
    EXPECT_EQ(table->GetDescription(), "Carnet d'adresses");
    // The counter started at 500 and four rows took 501 to 504; a rewrite that numbered the rows
    // afresh would lose this.
    EXPECT_EQ(table->GetLastAutoIncValue(), 504);
    EXPECT_FALSE(Files(".dbk").empty()) << "backups kept";
    table->SetIndexName("IndNom");
    table->Open();
    // In byte order "E" comes before "z", and both come before the accented letters, with "É"
    // ahead of "é". The Ids below show that the rows kept their numbers: Eric was the third one
    // added, hence 503.
    EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"Eric", "zoé", "Émile", "éa"})) << "byte order now";
    EXPECT_EQ(Column(*table, "Id"), (std::vector<std::string>{"503", "502", "501", "504"}));
    table->Close();

    // Same locale: nothing is rewritten. An open table cannot be altered: said, not raised.
    const auto written = fs::last_write_time(Dir.File("BdDirecc.dat"));
    UtilVdb::ChangeTableLocale(*table, 0, false);
    EXPECT_EQ(fs::last_write_time(Dir.File("BdDirecc.dat")), written);
    table->Open();
    // The locale must differ from the current 0, otherwise the call would return early as above
    // and the open table would not matter.
    UtilVdb::ChangeTableLocale(*table, 1036, false);
    EXPECT_EQ(reported, (std::vector<std::string>{"Erreur en changeant le language du fichier \"BdDirecc\""}));
}

TEST_F(UtilVdbEngine, StatesComeBackOnRealComponents) {
    MakeNames("BdDirecc", {"Dupont", "Martin", "Bernard", "Durand", "Petit"});

    // A query: its SQL, filter and row come back, open.
    auto query = Query("select * from BdDirecc\rorder by Nom");
    query->Open();
    // Sorted by name and without Durand, the rows are Bernard, Dupont, Martin and Petit. One step
    // from the first gives Dupont, and the count after the restore must again be 4.
    query->SetFilter("Nom <> 'Durand'");
    query->SetFiltered(true);
    query->First();
    query->Next();
    ASSERT_EQ(query->FieldByName("Nom")->AsString(), "Dupont");
    int scrolled = 0;
    // Set after the moves above, so the counter starts from the save and a value above zero comes
    // from what follows.
    query->AfterScroll = [&](TDataSet*) { ++scrolled; };
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(*query, state);
    EXPECT_TRUE(state.HasSqlLines);
    // Text, handler and filter are all changed before the restore, so that no check below can pass
    // on a value that was simply left alone.
    query->SetSQL("select * from BdDirecc where Id = 1");
    query->AfterScroll = nullptr;
    query->SetFiltered(false);
    UtilVdb::RestoreDataSetState(*query, state);
    EXPECT_EQ(UtilVdb::SqlOf(*query)->SqlLines(), (std::vector<std::string>{"select * from BdDirecc", "order by Nom"}));
    ASSERT_TRUE(query->Active());
    EXPECT_TRUE(query->Filtered());
    EXPECT_EQ(query->FieldByName("Nom")->AsString(), "Dupont");
    EXPECT_EQ(query->RecordCount(), 4);
    EXPECT_TRUE(query->AfterScroll) << "put back";
    EXPECT_GT(scrolled, 0) << "and fired";
    EXPECT_FALSE(query->ControlsDisabled());
    EXPECT_EQ(state.DataSet, nullptr) << "the state is emptied";

    // A table with an index: the index and the row come back.
    auto table = Table("BdDirecc");
    table->SetIndexName("IndNom");
    table->Open();
    ASSERT_TRUE(table->Locate("Nom", Variant("Martin"), {}));
    UtilVdb::SaveDataSetState(*table, state);
    EXPECT_EQ(state.IndexName, "IndNom");
    table->Close();
    table->SetIndexName("");
    table->Open();
    table->Last();
    UtilVdb::RestoreDataSetState(*table, state);
    EXPECT_EQ(table->IndexName(), "IndNom");
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Martin");
    // In the order of the records Martin is followed by Bernard, in the index by Petit: this step
    // tells whether the index really drives the cursor or is merely named.
    table->Next();
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Petit") << "walking the saved index";

    // Saved closed: closed again. Saved with controls disabled: still disabled once.
    table->Close();
    // Disabling is counted. The state is saved one level deep, and the restore must come back to
    // that level: a single EnableControls then has to free the controls.
    table->DisableControls();
    UtilVdb::SaveDataSetState(*table, state);
    table->Open();
    UtilVdb::RestoreDataSetState(*table, state);
    EXPECT_FALSE(table->Active());
    EXPECT_TRUE(table->ControlsDisabled());
    table->EnableControls();
    EXPECT_FALSE(table->ControlsDisabled());

    // A state belongs to its dataset only.
    UtilVdb::SaveDataSetState(*query, state);
    table->Open();
    UtilVdb::RestoreDataSetState(*table, state);
    EXPECT_TRUE(table->Active());
}

TEST_F(UtilVdbEngine, RefreshFindsTheKeyAgainInALiveAndACannedResult) {
    MakeNames("BdDirecc", {"Dupont", "Martin", "Bernard"});
    // The table is shared by both passes. It starts with three rows, the live pass adds Abel and
    // sees 4, the canned pass adds Zola and sees 5, so the passes cannot be swapped without
    // changing the counts.
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "canned");
        auto query = Query(live ? "select * from BdDirecc" : "select Id, Nom from BdDirecc order by Nom");
        query->SetRequestLive(live);
        query->Open();
        ASSERT_EQ(query->IsResultLive(), live);
        ASSERT_TRUE(query->Locate("Nom", Variant("Martin"), {}));
        // The row is added through a second dataset after the query was opened, so the new count
        // proves that the refresh read the table again.
        auto other = Open("BdDirecc");
        AppendValues(*other, {"Nom"}, {Variant(live ? "Abel" : "Zola")});
        UtilVdb::RefreshDataSet(*query, "Id");
        EXPECT_EQ(query->RecordCount(), live ? 4 : 5);
        EXPECT_EQ(query->FieldByName("Nom")->AsString(), "Martin");
        // Here the key is given instead of taken from the current row: Id 1 is Dupont, the first
        // name added.
        UtilVdb::RefreshQuery(*query, "Id", 1);
        EXPECT_EQ(query->FieldByName("Nom")->AsString(), "Dupont");
    }
}

TEST_F(UtilVdbEngine, EveryMinuteOfADayFindsItsRowThroughAQuery) {
    Create("BdHeures", {{"Minute", ftInteger}, {"Quand", ftDateTime}}, {{"IndQuand", "Quand", {}, ""}});
    {
        auto table = Open("BdHeures");
        // Seconds vary from 0 to 6 with the minute, so that they are tested too: minute 754 is
        // stored as 12:34:05.
        for (int minute = 0; minute < 24 * 60; ++minute)
            AppendValues(*table, {"Minute", "Quand"},
                         {Variant(minute), Variant(EncodeDate(2024, 2, 29) + EncodeTime(minute / 60, minute % 60, minute % 7, 0))});
    }
    // A live result: no result table to write for each statement.
    auto query = Query("");
    query->SetRequestLive(true);
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const std::string text =
            UtilVdb::DateTimeToSqlText(EncodeDate(2024, 2, 29) + EncodeTime(minute / 60, minute % 60, minute % 7, 0));
        query->Close();
        query->SetSQL("select Minute from BdHeures where Quand = '" + text + "'");
        query->Open();
        // Exactly one row: the text must read back to the stored date and time, with noon and
        // midnight not mistaken for each other.
        ASSERT_EQ(query->RecordCount(), 1) << text;
        ASSERT_EQ(query->FieldByName("Minute")->AsInteger(), minute) << text;
    }
    query->Close();
    query->SetRequestLive(false);
    // The upper bound is the next day, excluded, so the whole of the leap day counts. A date
    // without a time has to read as midnight, or the row of minute 0 would be missed.
    query->SetSQL("select count(*) as N from BdHeures where Quand >= '" + UtilVdb::DateToSqlText(EncodeDate(2024, 2, 29)) +
                  "' and Quand < '" + UtilVdb::DateToSqlText(EncodeDate(2024, 3, 1)) + "'");
    query->Open();
    EXPECT_EQ(query->FieldByName("N")->AsInteger(), 24 * 60);
}

TEST_F(UtilVdbEngine, SqlTextsAndTableNamesReadFromRealComponents) {
    // BdDireccion does not exist and the query is not opened: these routines work on the text
    // alone. Lines are split at "\r" and numbered from 0.
    auto query = Query("select *\rfrom BdDireccion\r  WHERE Nom > 'a'\rorder by Nom");
    query->SetName("QryDireccion");
    EXPECT_EQ(UtilVdb::GetSqlTableName(*query), "BdDireccion");
    EXPECT_EQ(UtilVdb::FindWhereLine(*query), 2);
    EXPECT_EQ(UtilVdb::FindOrderByLine(*query), 3);
    // The keyword and the space after it go, while the indentation before it stays.
    EXPECT_EQ(UtilVdb::GetQueryWhereClause(*query), "  Nom > 'a'");
    // This routine answers in lower case; GetSqlTableName above keeps the case of the same name.
    EXPECT_EQ(UtilVdb::GetQueryFromTable(*query), "bddireccion");
    query->SetSQL("select * from \"\\Memory\\BdDireccion\"");
    EXPECT_EQ(UtilVdb::GetSqlTableName(*query), "\"\\memory\\BdDireccion\"");

    auto table = Table("BdAvisos.DAT");
    EXPECT_EQ(UtilVdb::GetSqlTableName(*table), "BdAvisos");
    EXPECT_EQ(UtilVdb::FindWhereLine(*table), -1) << "a table has no SQL";
    EXPECT_EQ(UtilVdb::GetQueryFromTable(*table), "");
    auto memory = std::make_unique<TVdbTable>(nullptr);
    memory->SetDatabaseName("Memory");
    memory->SetTableName("BdAvisos");
    // A table in the "Memory" database gets the same quoted form that a query's text yields above.
    EXPECT_EQ(UtilVdb::GetSqlTableName(*memory), "\"\\memory\\BdAvisos\"");
}

TEST_F(UtilVdbEngine, AClonedTableComponentWorksOnTheSameTable) {
    MakeNames("BdDirecc", {"Martin", "Dupont"});
    TComponent owner(nullptr);
    TVdbTable source(&owner), destination(&owner);
    source.SetName("TblDirecc");
    destination.SetName("TblCopia");
    source.SetDatabaseName(Dir.Path);
    source.SetTableName("BdDirecc");
    source.SetIndexName("IndNom");
    source.Open();
    source.FieldByName("Nom")->SetDisplayLabel("Nom complet");
    source.FieldByName("Nom")->OnGetText = [](TField* f, std::string& text, bool) { text = "<" + f->AsString() + ">"; };

    UtilVdb::CloneTableComponent(source, destination);
    EXPECT_EQ(destination.DatabaseName(), source.DatabaseName());
    EXPECT_EQ(destination.TableName(), "BdDirecc");
    EXPECT_EQ(destination.IndexName(), "IndNom");
    // The fields are already there although the destination has not been opened yet; Open then
    // works with them, so the label and the handler hold.
    ASSERT_EQ(destination.FieldCount(), 2);
    EXPECT_EQ(destination.FindField("Nom")->Name(), "TblCopiaNom");
    destination.Open();
    EXPECT_EQ(destination.FieldByName("Nom")->DisplayLabel(), "Nom complet");
    EXPECT_EQ(Column(destination, "Nom"), (std::vector<std::string>{"Dupont", "Martin"})) << "in the index's order";
    destination.First();
    EXPECT_EQ(destination.FieldByName("Nom")->DisplayText(), "<Dupont>");

    // Display settings copied between two queries on the table.
    auto from = Query("select * from BdDirecc");
    auto to = Query("select Nom from BdDirecc");
    from->Open();
    from->FieldByName("Nom")->SetDisplayLabel("Le nom");
    from->FieldByName("Nom")->SetDisplayWidth(12);
    to->Open();
    // Fields are paired by name: `from` also has Id, for which `to` has no counterpart, and that
    // must not disturb the copy.
    UtilVdb::CopyFieldDisplaySettings(*from, *to);
    EXPECT_EQ(to->FieldByName("Nom")->DisplayLabel(), "Le nom");
    EXPECT_EQ(to->FieldByName("Nom")->DisplayWidth(), 12);
}

TEST_F(UtilVdbEngine, AnExportOfARealQueryIsReadBackByTheEnginesImport) {
    const std::vector<TFieldSpec> fields = {{"Nom", ftString, 40}, {"Age", ftInteger}, {"Notes", ftMemo}};
    Create("BdSource", fields);
    Create("BdCopie", fields);
    {
        auto source = Open("BdSource");
        // The values are chosen to break a careless export: quotes, line breaks, a comma, an empty
        // memo, and a name made of two quotes, which needs six in the file once doubled and
        // enclosed.
        AppendValues(*source, {"Nom", "Age", "Notes"}, {Variant("Dupont \"Jean\""), Variant(41), Variant("une\r\ndeux\rtrois")});
        AppendValues(*source, {"Nom", "Age", "Notes"}, {Variant("l'été, 50%"), Variant(7), Variant("")});
        AppendValues(*source, {"Nom", "Age", "Notes"}, {Variant("\"\""), Variant(0), Variant("a \"b\", c")});
    }
    // The reverse of the order in which the rows were added, so the copy shows that the export
    // followed the query and not the table.
    auto query = Query("select Nom, Age, Notes from BdSource order by Age");
    query->Open();
    const std::string file = Dir.File("export.txt");
    ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(boxes, *query, file, ',', '"', true, nullptr, nullptr));
    auto copy = Table("BdCopie");
    copy->ImportTable(file, ',', true, nullptr, "", "", '.');
    copy->Open();
    EXPECT_EQ(Column(*copy, "Nom"), (std::vector<std::string>{"\"\"", "l'été, 50%", "Dupont \"Jean\""}));
    EXPECT_EQ(Column(*copy, "Age"), (std::vector<std::string>{"0", "7", "41"}));
    // (The engine's import takes no memo column; the quoted memos were read past.)
}

}  // namespace
}  // namespace vesora
