// Database utilities: SQL texts against their rules (dates against Python's
// strftime), the delimited export read back by Python's csv reader, saved and
// restored dataset states, and the removal of the engine's backup copies.
#include "foundation/util_vdb.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "python_oracle.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using namespace UtilVdb;
using testing::TMemoryDataSet;

// The filter is rewritten in place. Both sides are enclosed and joined by "and", unless one of
// them is blank, in which case the other stands alone without added parentheses. A filter already
// enclosed by one outer pair gets no second one.
TEST(UtilVdb, AppendFilterCondition) {
    struct {
        const char* filter;
        const char* condition;
        const char* expected;
    } cases[] = {
        {"(a = 1)", "b = 2", "(a = 1) and (b = 2)"},
        {"a = 1", "b = 2", "(a = 1) and (b = 2)"},
        {"", "b = 2", "b = 2"},
        {"a = 1", "  ", "a = 1"},
        // The outer parentheses of "A or B" are two pairs: dropping them
        // would leave "A or (B and C)".
        {"(a = 1) or (c = 3)", "b = 2", "((a = 1) or (c = 3)) and (b = 2)"},
        {"((a = 1) or (c = 3))", "b = 2", "((a = 1) or (c = 3)) and (b = 2)"},
        {"(s = ')') or (t = '(')", "b = 2", "((s = ')') or (t = '(')) and (b = 2)"},
        {"(s = 'x) or (y')", "b = 2", "(s = 'x) or (y') and (b = 2)"},
    };
    // In "(a = 1) or (c = 3)" the first parenthesis closes before the end, so a new pair is added.
    // In "(s = 'x) or (y')" the inner ones belong to a quoted string and do not count, so the
    // outer pair is recognised and kept single.
    for (const auto& c : cases) {
        std::string filter = c.filter;
        AppendFilterCondition(c.condition, filter);
        EXPECT_EQ(filter, c.expected) << c.filter;
    }
}

TEST(UtilVdb, SqlLinesAndTableNames) {
    const std::vector<std::string> sql = {"select *", "from BdDireccion d", "  WHERE (fActivo = True)",
                                          "Order By sNombre"};
    // Lines are numbered from 0, and the keyword is found in spite of its indentation and whatever
    // its case.
    EXPECT_EQ(FindWhereLine(sql), 2);
    EXPECT_EQ(FindOrderByLine(sql), 3);
    EXPECT_EQ(GetQueryWhereClause(sql), "  (fActivo = True)");
    // No such line gives -1, since 0 is a valid line; the clause itself is then empty.
    EXPECT_EQ(FindWhereLine({"select * from BdAvisos"}), -1);
    EXPECT_EQ(GetQueryWhereClause({"select * from BdAvisos"}), "");
    // The name ends at the next blank or line break and comes back in lower case, so callers
    // cannot rely on its original spelling.
    EXPECT_EQ(GetQueryFromTable("Select * From BdDireccion where x"), "bddireccion");
    EXPECT_EQ(GetQueryFromTable("select *\rfrom BdAvisos\rorder by 1"), "bdavisos");
    EXPECT_EQ(GetQueryFromTable("select 1"), "");

    // The first member tells a query from a table component. For a query the name is taken from
    // the SQL text; for a table it comes from the database and table names. The last member can
    // change the answer as well: BdDirecciones stays whole in one row and becomes BdDirecc in the
    // next.
    struct {
        TSqlTableNameSource source;
        const char* expected;
    } names[] = {
        {{true, "QryDireccion", "", "", "select * from BdDireccion", "vesora"}, "BdDireccion"},
        {{true, "QryDireccion", "", "", "select * from \"\\Memory\\BdDireccion\"", "vesora"},
         "\"\\memory\\BdDireccion\""},
        {{false, "TblComodines", "Data", "BdComodines.dat", "", "vesora"}, "BdComodines"},
        // The extension is looked for at the very end, after the memory form.
        {{false, "Tabla", "Memory", "Bd123.DAT", "", "vesora"}, "\"\\memory\\Bd123.DAT\""},
        {{false, "Tabla", ":Memory", "BdX", "", "vesora"}, "\"\\memory\\BdX\""},
        {{false, "Tabla", "Data", "BdDirecciones", "", "vesora"}, "BdDirecciones"},
        {{false, "Tabla", "Data", "BdDirecciones", "", "vazivovere.exe"}, "BdDirecc"},
        {{false, "Tabla", "Data", "BdMusica", "", "VadoVudov"}, "BdMusicaCanciones"},
    };
    for (const auto& n : names) EXPECT_EQ(GetSqlTableName(n.source), n.expected) << n.source.TableName;
}

TEST(UtilVdb, FieldTypeNames) {
    TMemoryDataSet data;
    // One field for each type under test, matched by position with the names below: a type added
    // here needs its name at the same place. The last one, ftBCD, stands for the types without a
    // name of their own.
    data.Structure = {{"s", ftString, 10}, {"i", ftInteger}, {"b", ftBoolean}, {"f", ftFloat},
                      {"c", ftCurrency}, {"d", ftDate},     {"t", ftTime},    {"dt", ftDateTime},
                      {"m", ftMemo},     {"bl", ftBlob},    {"a", ftAutoInc}, {"n", ftBCD}};
    data.Open();
    const char* expected[] = {"Chaîne de texte", "Entier", "Boolean", "Réel",   "Monnaie",        "Date",
                              "Heure",           "Date et heure", "Mémo", "Binaire", "Auto incrément", "Inconnu"};
    for (int i = 0; i < data.FieldCount(); ++i)
        EXPECT_EQ(GetFieldTypeDisplayName(*data.Fields()->Fields(i)), expected[i]) << i;
}

TEST(UtilVdb, DateTimeTextsOfEveryMinuteOfADayMatchStrftime) {
    std::string ours;
    // The seconds run from 0 to 6 with the minute. Minute 0 gives "2024-02-29 12:00:00 am" and
    // minute 754 gives "2024-02-29 12:34:05 pm".
    for (int minute = 0; minute < 24 * 60; ++minute)
        ours += DateTimeToSqlText(EncodeDate(2024, 2, 29) + EncodeTime(minute / 60, minute % 60, minute % 7, 0)) + "\n";
    // All the texts are compared in a single run, rather than starting the interpreter 1440 times.
    // The script writes "am" and "pm" itself because strftime's own marker depends on the locale.
    const std::string python = testing::RunPython(
        "import datetime\n"
        "for m in range(24 * 60):\n"
        "    t = datetime.datetime(2024, 2, 29, m // 60, m % 60, m % 7)\n"
        "    print(t.strftime('%Y-%m-%d %I:%M:%S ') + ('am' if t.hour < 12 else 'pm'))\n",
        "");
    EXPECT_EQ(ours, python);
    // A date alone carries no time part.
    EXPECT_EQ(DateToSqlText(EncodeDate(1999, 12, 31)), "1999-12-31");
}

// Gives the export tests two records full of awkward values: quotes inside a text, a line break of
// two characters and one of a single character, a comma and an apostrophe inside a text, and an
// empty memo. The dataset is opened once in the constructor and left open.
class ExportTest : public ::testing::Test {
protected:
    ExportTest() {
        data.Structure = {{"Nom", ftString, 40}, {"Age", ftInteger}, {"Notes", ftMemo}};
        data.Open();
        data.AppendRecordValues({Variant(std::string("Dupont \"Jean\"")), Variant(41), Variant(std::string("une\r\ndeux\rtrois"))});
        data.AppendRecordValues({Variant(std::string("l'été, 50%")), Variant(7), Variant(std::string(""))});
        // Only this field gets a label that differs from its name, so a header line shows which of
        // the two the export uses.
        data.FieldByName("Nom")->SetDisplayLabel("Nom complet");
    }
    // The path travels on standard input and the quote character as its code, so neither can upset
    // the script's own quoting. Opening with newline='' hands line breaks to the csv reader
    // unchanged. The delimiter is fixed, so this reads back only files exported with ';'.
    std::string ReadBack(const std::string& file, char quote) {
        return testing::RunPython(
            std::string("import csv, sys, json\n"
                        "with open(sys.stdin.read().strip(), newline='', encoding='utf-8') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, delimiter=';', quotechar=chr(") +
                std::to_string(int(quote)) + "))), ensure_ascii=False))\n",
            file);
    }
    TMemoryDataSet data;
    testing::TTempFolder folder;
    testing::TScriptedBoxes boxes;
};

TEST_F(ExportTest, QuotesAreDoubledInsideValuesAndReadBackByPython) {
    ASSERT_TRUE(ExportQueryToTextFile(boxes, data, folder / "out.txt", ';', '"', true, nullptr, nullptr));
    // The header takes the label "Nom complet". Line breaks inside a value become one space each,
    // the pair "\r\n" counting as one: "une\r\ndeux\rtrois" reads back as "une deux trois".
    EXPECT_EQ(ReadBack(folder / "out.txt", '"'),
              "[[\"Nom complet\", \"Age\", \"Notes\"], [\"Dupont \\\"Jean\\\"\", \"41\", \"une deux trois\"], "
              "[\"l'été, 50%\", \"7\", \"\"]]\n");
    // Another quote character, doubled the same way.
    ASSERT_TRUE(ExportQueryToTextFile(boxes, data, folder / "out2.txt", ';', '\'', false, nullptr, nullptr));
    // Now the apostrophe in "l'été, 50%" is the one to double, while the double quotes around Jean
    // are ordinary characters. No header was asked for, so the first line is already a record.
    EXPECT_EQ(ReadBack(folder / "out2.txt", '\''),
              "[[\"Dupont \\\"Jean\\\"\", \"41\", \"une deux trois\"], [\"l'été, 50%\", \"7\", \"\"]]\n");
}

TEST_F(ExportTest, ChecksFieldsCountsProgressAndRefusesTooManyFields) {
    // Gives the three possible answers: 0 for Notes, 1 for Age and -1 for Nom, a field the list
    // does not know.
    struct TChecks : TFieldCheckList {
        const TField* unchecked;
        int ItemState(const TField* field) const override { return field == unchecked ? 0 : field->FieldName() == "Age" ? 1 : -1; }
    } checks;
    checks.unchecked = data.FieldByName("Notes");
    struct TBar : TProgress {
        int min = -1, max = -1, pos = -1;
        void SetRange(int a, int b) override { min = a, max = b; }
        void SetPosition(int p) override { pos = p; }
        int Position() const override { return pos; }
        int Maximum() const override { return max; }
    } bar;
    ASSERT_TRUE(ExportQueryToTextFile(boxes, data, folder / "o.txt", ',', '\0', true, &bar, &checks));
    // Only the answer 0 leaves a field out; Nom, with -1, is exported. With '\0' as quote
    // character nothing is enclosed or doubled, so the comma in "l'été, 50%" stands bare in the
    // line.
    EXPECT_EQ(testing::ReadFile(folder / "o.txt"), "Nom complet,Age\r\nDupont \"Jean\",41\r\nl'été, 50%,7\r\n");
    // The range counts the two records; the header line is no step of its own.
    EXPECT_EQ(bar.max, 2);
    EXPECT_EQ(bar.pos, 2);

    TMemoryDataSet wide;
    for (int i = 0; i < 500; ++i) wide.Structure.push_back({"F" + std::to_string(i), ftInteger});
    wide.Open();
    // The refusal comes before the file is created, so no empty or partial file is left behind,
    // and the user is told in a box.
    EXPECT_FALSE(ExportQueryToTextFile(boxes, wide, folder / "w.txt", ',', '"', true, nullptr, nullptr));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Demasiados campos para exportar");
    EXPECT_FALSE(std::filesystem::exists(folder / "w.txt"));
}

// Yes/no columns read "Oui"/"Non" whatever display texts their fields
// carry, so that one file never mixes them with "True"/"False".
TEST_F(ExportTest, YesNoColumnsReadOuiAndNon) {
    TMemoryDataSet flags;
    flags.Structure = {{"Plain", ftBoolean}, {"Shown", ftBoolean}};
    flags.Open();
    // The cast to a reference throws if the field is of another class, which fails the test at
    // once instead of writing through a wrong type. "Plain" keeps its default texts for the
    // comparison.
    dynamic_cast<TBooleanField&>(*flags.FieldByName("Shown")).SetDisplayValues("Oui;Non");
    flags.AppendRecordValues({Variant(true), Variant(false)});
    flags.AppendRecordValues({Variant(false), Variant(true)});
    ASSERT_TRUE(ExportQueryToTextFile(boxes, flags, folder / "f.txt", ';', '\0', false, nullptr, nullptr));
    // Both columns must use the same words: the first record is true, false and the second false,
    // true.
    EXPECT_EQ(testing::ReadFile(folder / "f.txt"), "Oui;Non\r\nNon;Oui\r\n");
}

TEST(UtilVdb, SavedStateComesBackWithItsFilterPlaceAndHandlers) {
    TMemoryDataSet data;
    data.Structure = {{"N", ftInteger}};
    data.Open();
    for (int i = 1; i <= 5; ++i) data.AppendRecordValues({Variant(i)});
    data.First();
    // From the first record two steps lead to N = 3, the place the restore has to find again.
    data.MoveBy(2);
    int scrolls = 0;
    // Installed after the moves, so that they are not counted.
    data.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // The filter text is set without being switched on: what is checked is that the text survives,
    // not that rows are hidden.
    data.SetFilter("N > 1");
    trParamBd state;
    SaveDataSetState(data, state);
    EXPECT_EQ(state.DataSet, &data);

    // The work in between changes everything.
    data.AfterScroll = nullptr;
    // Every part of the saved state is now different: handler, filter, place and the open dataset
    // itself. The restore must reopen before it can go back to the record.
    data.SetFilter("");
    data.First();
    data.Close();
    RestoreDataSetState(data, state);
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.Filter(), "N > 1");
    EXPECT_EQ(data.FieldByName("N")->AsInteger(), 3);
    EXPECT_GE(scrolls, 1) << "the handler is back and fired";
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_EQ(state.DataSet, nullptr) << "the state is emptied";

    // A state saved closed closes the dataset again; a state of another
    // dataset changes nothing.
    data.Close();
    SaveDataSetState(data, state);
    data.Open();
    RestoreDataSetState(data, state);
    EXPECT_FALSE(data.Active());
    // This dataset was not opened, so its state says "closed". Had it been applied to `data`, the
    // dataset would have been closed, which makes the check on Active meaningful.
    TMemoryDataSet other;
    trParamBd foreign;
    SaveDataSetState(other, foreign);
    data.Open();
    RestoreDataSetState(data, foreign);
    EXPECT_TRUE(data.Active());
    // A refused state is not emptied; it can still be restored to the dataset it belongs to.
    EXPECT_EQ(foreign.DataSet, &other);

    // Controls disabled at save time stay disabled.
    data.DisableControls();
    SaveDataSetState(data, state);
    RestoreDataSetState(data, state);
    EXPECT_TRUE(data.ControlsDisabled());
    data.EnableControls();
    EXPECT_FALSE(data.ControlsDisabled());
}

TEST(UtilVdb, ObsoleteBackupCopiesGoWhateverTheirCase) {
    testing::TTempFolder folder;
    testing::TScriptedBoxes boxes;
    // The extensions and one base name differ in case on purpose. "bup" and "dup" count as copies
    // too, whereas "dat" and "idx" are the table itself; BdAvisos.BBK belongs to another table.
    for (const char* name : {"BdDirecc.bbk", "BdDirecc.DBK", "bddirecc.Ibk", "BdDirecc.bup", "BdAvisos.BBK",
                             "BdDirecc.dat", "BdDirecc.idx", "BdDirecc.dup"})
        folder.Write(name, "x");
    DeleteObsoleteBackupCopies(boxes, folder.Path(), "BdDirecc", false);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // Naming one table takes its copies alone: BdAvisos.BBK stays until "*" is given.
    // "bddirecc.Ibk" is gone, so the base name is compared without regard to case as well.
    EXPECT_EQ(left, (std::vector<std::string>{"BdAvisos.BBK", "BdDirecc.dat", "BdDirecc.idx"}));
    DeleteObsoleteBackupCopies(boxes, folder.Path(), "*", false);
    EXPECT_FALSE(std::filesystem::exists(folder / "BdAvisos.BBK"));
    EXPECT_TRUE(boxes.Shown.empty());
}

}  // namespace
}  // namespace vesora

namespace vesora {
namespace {

// Table components that record what maintenance asks and fail on a name.
struct TMaintenanceLog {
    // One text for each request, in the order received. The log belongs to the fixture because the
    // table components are made and destroyed inside the routines under test.
    std::vector<std::string> Calls;
    // The table name on which a request throws.
    std::string FailOn;
};

// Stands for the engine's table component. One object serves several tables in turn: SetTableName
// moves it to the next one, and each request goes through Do, which logs it under the current
// name.
class TFakeTable : public UtilVdb::TMaintenanceTable {
public:
    explicit TFakeTable(TMaintenanceLog& log) : log_(log) {}
    void SetTableName(const std::string& name) override { name_ = name; }
    void RepairTable(bool force) override { Do("repair", force ? "forced" : ""); }
    // The index name and the mark for suppressed copies run together, so "compact BdAvisos
    // nobackup" also shows that no index name was passed.
    void OptimizeTable(const std::string& index, bool suppress) override { Do("compact", index + (suppress ? "nobackup" : "")); }
    void DeleteTable() override { Do("delete", ""); }
    int PhysicalRecordCount() override {
        Do("count", "");
        // A number that no file in the folder could account for, so a caller returning 42 must
        // have asked here.
        return 42;
    }

private:
    void Do(const std::string& what, const std::string& how) {
        // Logged before the failure is raised, so the request that failed also appears in the log;
        // tests rely on this to see where a run stopped.
        log_.Calls.push_back(what + " " + name_ + (how.empty() ? "" : " " + how));
        if (name_ == log_.FailOn) throw std::runtime_error("Table is busy");
    }
    // A reference: the log must outlive every table made on it.
    TMaintenanceLog& log_;
    std::string name_;
};

// Puts fakes behind the maintenance routines: the factory hands out TFakeTable objects and notes
// in `made` how each was asked for, and the reporter keeps the text together with the exception's
// message. The files in the folder merely give the masks something to match.
class MaintenanceTest : public ::testing::Test {
protected:
    MaintenanceTest() {
        // Installed for the whole process and holding `this`, like the reporter below. The text
        // kept is "session|database", followed by "|exclusive" when exclusive use was asked for.
        UtilVdb::SetMaintenanceTableFactory([this](const std::string& session, const std::string& database, bool exclusive) {
            made.push_back(session + "|" + database + (exclusive ? "|exclusive" : ""));
            return std::make_unique<TFakeTable>(log);
        });
        UtilVdb::SetErrorReporter([this](const std::exception& e, const std::string& text) {
            reported.push_back(text + ": " + e.what());
        });
        // Three data files with extensions in different cases, and two files that the data masks
        // must pass over. Their content does not matter, since no fake opens them.
        for (const char* name : {"BdAvisos.DAT", "BdDirecc.dat", "BdTareas.Dat", "BdDirecc.IDX", "Notes.txt"})
            folder.Write(name, "x");
    }
    // Both hooks refer to the fixture and have to be taken back before it goes.
    ~MaintenanceTest() override {
        UtilVdb::SetMaintenanceTableFactory(nullptr);
        UtilVdb::SetErrorReporter(nullptr);
    }
    struct TBar : UtilVdb::TProgress {
        int max = -1, pos = -1;
        void SetRange(int, int b) override { max = b; }
        void SetPosition(int p) override { pos = p; }
        int Position() const override { return pos; }
        int Maximum() const override { return max; }
    };
    testing::TTempFolder folder;
    testing::TScriptedBoxes boxes;
    TMaintenanceLog log;
    std::vector<std::string> made, reported;
};

TEST_F(MaintenanceTest, RepairByMaskStopsAtTheFirstFailureWithTheBarAtItsMaximum) {
    log.FailOn = "BdDirecc";
    TBar bar;
    EXPECT_FALSE(UtilVdb::RepairTablesByMask(boxes, {"Default", "Datos"}, folder / "*.dat", &bar));
    // Tables are taken in the order of their names and passed on without extension. The failing
    // request is the last one logged.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"repair BdAvisos", "repair BdDirecc"})) << "the third is not touched";
    EXPECT_EQ(reported, (std::vector<std::string>{"Erreur en réparant le fichier \"BdDirecc\": Table is busy"}));
    EXPECT_EQ(bar.max, 3);
    EXPECT_EQ(bar.pos, 3);
    // One component, opened for exclusive use, serves the whole run; it is not made anew for each
    // file.
    EXPECT_EQ(made, (std::vector<std::string>{"Default|Datos|exclusive"}));

    // Clears FailOn as well as the calls, so the next run goes through all three tables.
    log = {};
    EXPECT_TRUE(UtilVdb::CompactTablesByMask(boxes, {"Default", "Datos"}, folder / "Bd*.DAT", nullptr, true));
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"compact BdAvisos nobackup", "compact BdDirecc nobackup",
                                                   "compact BdTareas nobackup"}));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(MaintenanceTest, NoMatchingFileSaysSoAndARemoteSessionTakesEveryTable) {
    EXPECT_FALSE(UtilVdb::RepairTablesByMask(boxes, {"Default", "Datos"}, folder / "*.xyz", nullptr));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Il n'existe pas de fichiers associés avec le masque\r\"" + (folder / "*.xyz") + "\"");
    EXPECT_TRUE(log.Calls.empty());
    // A remote database brings its own list of tables, asked for through the callback; the mask is
    // then not looked at, as the text "ignored" shows.
    UtilVdb::TMaintenanceDatabase remote{"Remote", "Server", true, [] { return std::vector<std::string>{"T1", "T2"}; }};
    EXPECT_TRUE(UtilVdb::RepairTablesByMask(boxes, remote, "ignored", nullptr));
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"repair T1", "repair T2"}));
}

// A dataset standing for a query component of a database.
class TNamedQuery : public testing::TMemoryDataSet, public UtilVdb::TSqlDataSet, public UtilVdb::TDatabaseComponent {
public:
    std::vector<std::string> SqlLines() const override { return sql; }
    void SetSqlLines(const std::vector<std::string>& lines) override { sql = lines; }
    bool IsResultLive() const override { return true; }
    // Fixed names, which the count must pass on to the factory: the test below expects them as
    // "Default|Datos". The setters do nothing.
    std::string SessionName() const override { return "Default"; }
    void SetSessionName(const std::string&) override {}
    std::string DatabaseName() const override { return "Datos"; }
    void SetDatabaseName(const std::string&) override {}
    std::vector<std::string> sql;
};

TEST_F(MaintenanceTest, PhysicalCountOfAQuerysTable) {
    TNamedQuery query;
    query.SetName("QryDireccion");
    query.sql = {"select *", "from BdDireccion", "where fActivo"};
    EXPECT_EQ(UtilVdb::Num_Registros_Fisicos_Bd(boxes, query), 42);
    // The name is read from the SQL lines and arrives in lower case, so the engine has to find the
    // table whatever its case.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"count bddireccion"}));
    EXPECT_EQ(made.back(), "Default|Datos") << "shared: the dataset may hold the table open";
    query.sql = {"select 1"};
    // The fake would answer 42 for any table, so -1 proves that none was asked.
    EXPECT_EQ(UtilVdb::Num_Registros_Fisicos_Bd(boxes, query), -1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "UtilVdb.Num_Registros_Fisicos_Bd no encontramos nombre de Bd:\rQryDireccion");
}

// A table whose settings are held in memory. It gives out a full set of values through
// ReadAlteration and records what comes back through AlterTable, so a test can compare them
// setting by setting.
class TFakeLocaleTable : public UtilVdb::TLocaleTable {
public:
    std::string TableName() const override { return "BdDirecc"; }
    std::uint32_t GetLocaleID() override { return locale; }
    UtilVdb::TTableAlteration ReadAlteration() override {
        UtilVdb::TTableAlteration a;
        a.LocaleID = locale;
        a.UserMajorVersion = 10;
        a.UserMinorVersion = 3;
        a.Encrypted = true;
        a.Password = "clé";
        a.LastAutoIncValue = 1234;
        a.TextIndexFields = "sNombre";
        a.TextIndexStopWords = "le la";
        return a;
    }
    void AlterTable(const UtilVdb::TTableAlteration& a, bool suppress) override {
        // Thrown before anything is recorded, so a failed change leaves both the list and the
        // locale as they were.
        if (fail) throw std::runtime_error("Table is locked");
        altered.push_back(a);
        suppressed = suppress;
        // Keeps the table in step with the change, so that a later call compares the wanted locale
        // with the new one.
        locale = a.LocaleID;
    }
    std::uint32_t locale = 1033;
    bool fail = false, suppressed = false;
    std::vector<UtilVdb::TTableAlteration> altered;
};

TEST_F(MaintenanceTest, ALocaleChangeKeepsEveryOtherSetting) {
    TFakeLocaleTable table;
    // The locale is already 1033, so the routine must return before it alters anything; an
    // alteration would rewrite the whole table for nothing.
    UtilVdb::ChangeTableLocale(table, 1033, true);
    EXPECT_TRUE(table.altered.empty()) << "same locale: nothing to do";
    UtilVdb::ChangeTableLocale(table, 1036, /*keepBackups=*/false);
    ASSERT_EQ(table.altered.size(), 1u);
    const auto& a = table.altered[0];
    EXPECT_EQ(a.LocaleID, 1036u);
    EXPECT_EQ(a.UserMajorVersion, 10);
    EXPECT_EQ(a.UserMinorVersion, 3);
    EXPECT_TRUE(a.Encrypted);
    EXPECT_EQ(a.Password, "clé");
    EXPECT_EQ(a.LastAutoIncValue, 1234);
    EXPECT_EQ(a.TextIndexFields, "sNombre");
    // The one text setting that is not carried over: "le la" was read from the table, yet the
    // alteration goes out without stop words.
    EXPECT_EQ(a.TextIndexStopWords, "") << "the engine's defaults";
    // The two flags are opposites: keepBackups false arrives at the table as suppress true.
    EXPECT_TRUE(table.suppressed);
    table.fail = true;
    // 3082 differs from the 1036 set above, so the alteration is really tried. Its failure goes to
    // the reporter and does not reach the caller.
    UtilVdb::ChangeTableLocale(table, 3082, true);
    EXPECT_EQ(reported, (std::vector<std::string>{"Erreur en changeant le language du fichier \"BdDirecc\": Table is locked"}));
}

TEST_F(MaintenanceTest, DeleteTablesInFolderTakesEveryDataFile) {
    UtilVdb::DeleteTablesInFolder(folder.Path());
    // The data files decide, in whatever case their extension is written; the lone index file and
    // the text file lead to no request.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"delete BdAvisos", "delete BdDirecc", "delete BdTareas"}));
    // The folder itself serves as the database name, and one exclusive component deletes all the
    // tables.
    EXPECT_EQ(made, (std::vector<std::string>{"|" + folder.Path() + "|exclusive"}));
    log = {};
    // No folder means no tables: nothing is requested and nothing is thrown.
    UtilVdb::DeleteTablesInFolder(folder / "missing");
    EXPECT_TRUE(log.Calls.empty());
}

}  // namespace
}  // namespace vesora

namespace vesora {
namespace {

// An in-memory dataset standing for a query component.
class TFakeQuery : public testing::TMemoryDataSet, public UtilVdb::TSqlDataSet {
public:
    std::vector<std::string> SqlLines() const override { return sql; }
    void SetSqlLines(const std::vector<std::string>& lines) override { sql = lines; }
    bool IsResultLive() const override { return live; }
    std::vector<std::string> sql{"select *", "from BdAvisos"};
    // Lets a test choose between a live result and a canned one without an engine.
    bool live = false;
};

TEST(UtilVdb, RefreshFindsTheRowAgainAndFiresAfterScrollOnce) {
    // Both kinds of result must find the row again; the dataset keeps its records when it is
    // closed and run again.
    for (bool live : {false, true}) {
        TFakeQuery query;
        query.live = live;
        query.Structure = {{"IdRegistro", ftInteger}, {"sNombre", ftString, 20}};
        query.Open();
        for (int i = 1; i <= 5; ++i) query.AppendRecordValues({Variant(i * 10), Variant(std::string("n") + std::to_string(i))});
        query.First();
        // From the first record three steps lead to key 40, the value expected after the refresh.
        query.MoveBy(3);
        int scrolls = 0;
        query.AfterScroll = [&](TDataSet*) { ++scrolls; };
        UtilVdb::RefreshDataSet(query, "IdRegistro");
        EXPECT_EQ(query.FieldByName("IdRegistro")->AsInteger(), 40) << live;
        EXPECT_FALSE(query.ControlsDisabled());
        // The exact count is asserted for the canned result alone, where the query is run again
        // with its handler held back.
        if (!live) {
            EXPECT_EQ(scrolls, 1) << "held back while run again, fired once afterwards";
        }
        UtilVdb::RefreshQuery(query, "IdRegistro", 20);
        EXPECT_EQ(query.FieldByName("IdRegistro")->AsInteger(), 20) << live;
        EXPECT_TRUE(query.AfterScroll != nullptr);
    }
}

// A handler of the query's own that raises after the run (a detail that
// cannot be read) reaches the caller; the query is left usable.
TEST(UtilVdb, ARefreshWhoseScrollHandlerFailsRaisesAndLeavesTheQueryUsable) {
    TFakeQuery query;
    query.Structure = {{"IdRegistro", ftInteger}};
    query.Open();
    for (int i = 1; i <= 3; ++i) query.AppendRecordValues({Variant(i)});
    query.First();
    // Captured by reference, so the handler can be cured later without being replaced.
    bool fail = true;
    int scrolls = 0;
    query.AfterScroll = [&](TDataSet*) {
        ++scrolls;
        if (fail) throw std::runtime_error("détail illisible");
    };
    // The failure must pass through to the caller, but not before controls and handler are put
    // back: the three checks below would catch a clean-up skipped by the exception.
    EXPECT_THROW(UtilVdb::RefreshQuery(query, "IdRegistro", 2), std::runtime_error);
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(query.ControlsDisabled());
    ASSERT_TRUE(query.AfterScroll != nullptr);
    fail = false;
    UtilVdb::RefreshQuery(query, "IdRegistro", 3);
    EXPECT_EQ(query.FieldByName("IdRegistro")->AsInteger(), 3);
    // One call for the failed refresh and one for the good one: a refresh fires the handler once.
    EXPECT_EQ(scrolls, 2);
}

TEST(UtilVdb, AQuerysSqlComesBackWithItsState) {
    TFakeQuery query;
    query.Structure = {{"N", ftInteger}};
    query.Open();
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(query, state);
    EXPECT_TRUE(state.HasSqlLines);
    // Changes the text behind the dataset's back and closes it, so both the lines and the open
    // state must come from the saved state.
    query.sql = {"select * from Other"};
    query.Close();
    UtilVdb::RestoreDataSetState(query, state);
    EXPECT_EQ(query.sql, (std::vector<std::string>{"select *", "from BdAvisos"}));
    EXPECT_TRUE(query.Active());
}

}  // namespace
}  // namespace vesora

namespace vesora {
namespace {

// An in-memory dataset standing for a table component.
class TFakeTableComponent : public testing::TMemoryDataSet,
                            public UtilVdb::TTableComponent,
                            public UtilVdb::TIndexedDataSet {
public:
    using TMemoryDataSet::TMemoryDataSet;
    // Session, database, table and index are plain variables that the tests read directly.
    // Ordering by field names is not modelled: its getter stays empty and its setter does nothing.
    std::string SessionName() const override { return session; }
    void SetSessionName(const std::string& n) override { session = n; }
    std::string DatabaseName() const override { return database; }
    void SetDatabaseName(const std::string& n) override { database = n; }
    std::string TableName() const override { return table; }
    void SetTableName(const std::string& n) override { table = n; }
    std::string IndexName() const override { return index; }
    void SetIndexName(const std::string& n) override { index = n; }
    std::string IndexFieldNames() const override { return ""; }
    void SetIndexFieldNames(const std::string&) override {}
    std::string session, database, table, index;
};

TEST(UtilVdb, ACloneHasTheSourcesNamesFieldsAndHandlers) {
    TComponent owner(nullptr);
    TFakeTableComponent source(&owner), destination(&owner);
    source.SetName("TblContactos");
    destination.SetName("TblCopia");
    source.session = "Default";
    source.database = "Datos";
    source.table = "BdDirecc";
    source.index = "IndNombre";
    // The destination needs the same structure, because it is opened on its own records later and
    // the cloned fields must fit them.
    source.Structure = destination.Structure = {{"IdRegistro", ftInteger}, {"sNombre", ftString, 30}, {"FechaAlta", ftDate}};
    source.Open();
    source.FieldByName("sNombre")->SetDisplayLabel("Nom");
    source.FieldByName("sNombre")->SetRequired(true);
    source.FieldByName("sNombre")->OnGetText = [](TField* f, std::string& text, bool) { text = "<" + f->AsString() + ">"; };
    static_cast<TDateTimeField*>(source.FieldByName("FechaAlta"))->DisplayFormat = "dd/mm/yyyy";
    int posts = 0;
    // No record is posted to the source after this point, so the one post counted below comes from
    // the handler copied to the destination.
    source.BeforePost = [&](TDataSet*) { ++posts; };

    UtilVdb::CloneTableComponent(source, destination);
    EXPECT_EQ(destination.session, "Default");
    EXPECT_EQ(destination.database, "Datos");
    EXPECT_EQ(destination.table, "BdDirecc");
    EXPECT_EQ(destination.index, "IndNombre");
    ASSERT_EQ(destination.FieldCount(), 3);
    TField* name = destination.FindField("sNombre");
    ASSERT_NE(name, nullptr);
    // A field's component name joins the name of its dataset and its field name, which keeps it
    // distinct from the source's field under the same owner.
    EXPECT_EQ(name->Name(), "TblCopiasNombre");
    EXPECT_EQ(name->Owner(), &owner);
    EXPECT_EQ(name->DisplayLabel(), "Nom");
    EXPECT_TRUE(name->Required());
    EXPECT_EQ(name->Size(), 30);
    EXPECT_EQ(static_cast<TDateTimeField*>(destination.FindField("FechaAlta"))->DisplayFormat, "dd/mm/yyyy");
    // The copy works on the destination's own records.
    destination.Open();
    // Posting the record fires the copied BeforePost, and DisplayText goes through the copied
    // OnGetText with the destination's own value.
    destination.AppendRecordValues({Variant(1), Variant(std::string("Dupont")), Variant()});
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(destination.FieldByName("sNombre")->DisplayText(), "<Dupont>");

    // A query's copy takes only the session and database names.
    TFakeTableComponent other(&owner);
    other.SetName("QryOtra");
    other.table = "kept";
    UtilVdb::CloneQueryFields(source, other);
    EXPECT_EQ(other.database, "Datos");
    // The table name must survive, in contrast to CloneTableComponent above, which replaced it.
    EXPECT_EQ(other.table, "kept");
    EXPECT_EQ(other.FieldCount(), 3);
}

}  // namespace
}  // namespace vesora
