// Database utilities: SQL texts against their rules (dates against Python's
// strftime), the delimited export read back by Python's csv reader, saved and
// restored dataset states, and the removal of the engine's backup copies.
#include "foundation/util_vdb.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/field.h"
#include "python_oracle.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using namespace UtilVdb;
using testing::TMemoryDataSet;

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
        {"(a = 1) or (c = 3)", "b = 2", "(a = 1) or (c = 3) and (b = 2)"},
    };
    for (const auto& c : cases) {
        std::string filter = c.filter;
        AppendFilterCondition(c.condition, filter);
        EXPECT_EQ(filter, c.expected) << c.filter;
    }
}

TEST(UtilVdb, SqlLinesAndTableNames) {
    const std::vector<std::string> sql = {"select *", "from BdDireccion d", "  WHERE (fActivo = True)",
                                          "Order By sNombre"};
    EXPECT_EQ(FindWhereLine(sql), 2);
    EXPECT_EQ(FindOrderByLine(sql), 3);
    EXPECT_EQ(GetQueryWhereClause(sql), "  (fActivo = True)");
    EXPECT_EQ(FindWhereLine({"select * from BdAvisos"}), -1);
    EXPECT_EQ(GetQueryWhereClause({"select * from BdAvisos"}), "");
    EXPECT_EQ(GetQueryFromTable("Select * From BdDireccion where x"), "bddireccion");
    EXPECT_EQ(GetQueryFromTable("select *\rfrom BdAvisos\rorder by 1"), "bdavisos");
    EXPECT_EQ(GetQueryFromTable("select 1"), "");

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
    for (int minute = 0; minute < 24 * 60; ++minute)
        ours += DateTimeToSqlText(EncodeDate(2024, 2, 29) + EncodeTime(minute / 60, minute % 60, minute % 7, 0)) + "\n";
    const std::string python = testing::RunPython(
        "import datetime\n"
        "for m in range(24 * 60):\n"
        "    t = datetime.datetime(2024, 2, 29, m // 60, m % 60, m % 7)\n"
        "    print(t.strftime('%Y-%m-%d %I:%M:%S ') + ('am' if t.hour < 12 else 'pm'))\n",
        "");
    EXPECT_EQ(ours, python);
    EXPECT_EQ(DateToSqlText(EncodeDate(1999, 12, 31)), "1999-12-31");
}

class ExportTest : public ::testing::Test {
protected:
    ExportTest() {
        data.Structure = {{"Nom", ftString, 40}, {"Age", ftInteger}, {"Notes", ftMemo}};
        data.Open();
        data.AppendRecordValues({Variant(std::string("Dupont \"Jean\"")), Variant(41), Variant(std::string("une\r\ndeux\rtrois"))});
        data.AppendRecordValues({Variant(std::string("l'été, 50%")), Variant(7), Variant(std::string(""))});
        data.FieldByName("Nom")->SetDisplayLabel("Nom complet");
    }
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
    EXPECT_EQ(ReadBack(folder / "out.txt", '"'),
              "[[\"Nom complet\", \"Age\", \"Notes\"], [\"Dupont \\\"Jean\\\"\", \"41\", \"une deux trois\"], "
              "[\"l'été, 50%\", \"7\", \"\"]]\n");
    // Another quote character, doubled the same way.
    ASSERT_TRUE(ExportQueryToTextFile(boxes, data, folder / "out2.txt", ';', '\'', false, nullptr, nullptr));
    EXPECT_EQ(ReadBack(folder / "out2.txt", '\''),
              "[[\"Dupont \\\"Jean\\\"\", \"41\", \"une deux trois\"], [\"l'été, 50%\", \"7\", \"\"]]\n");
}

TEST_F(ExportTest, ChecksFieldsCountsProgressAndRefusesTooManyFields) {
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
    EXPECT_EQ(testing::ReadFile(folder / "o.txt"), "Nom complet,Age\r\nDupont \"Jean\",41\r\nl'été, 50%,7\r\n");
    EXPECT_EQ(bar.max, 2);
    EXPECT_EQ(bar.pos, 2);

    TMemoryDataSet wide;
    for (int i = 0; i < 500; ++i) wide.Structure.push_back({"F" + std::to_string(i), ftInteger});
    wide.Open();
    EXPECT_FALSE(ExportQueryToTextFile(boxes, wide, folder / "w.txt", ',', '"', true, nullptr, nullptr));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Demasiados campos para exportar");
    EXPECT_FALSE(std::filesystem::exists(folder / "w.txt"));
}

TEST(UtilVdb, SavedStateComesBackWithItsFilterPlaceAndHandlers) {
    TMemoryDataSet data;
    data.Structure = {{"N", ftInteger}};
    data.Open();
    for (int i = 1; i <= 5; ++i) data.AppendRecordValues({Variant(i)});
    data.First();
    data.MoveBy(2);
    int scrolls = 0;
    data.AfterScroll = [&](TDataSet*) { ++scrolls; };
    data.SetFilter("N > 1");
    trParamBd state;
    SaveDataSetState(data, state);
    EXPECT_EQ(state.DataSet, &data);

    // The work in between changes everything.
    data.AfterScroll = nullptr;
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
    TMemoryDataSet other;
    trParamBd foreign;
    SaveDataSetState(other, foreign);
    data.Open();
    RestoreDataSetState(data, foreign);
    EXPECT_TRUE(data.Active());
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
    for (const char* name : {"BdDirecc.bbk", "BdDirecc.DBK", "bddirecc.Ibk", "BdDirecc.bup", "BdAvisos.BBK",
                             "BdDirecc.dat", "BdDirecc.idx", "BdDirecc.dup"})
        folder.Write(name, "x");
    DeleteObsoleteBackupCopies(boxes, folder.Path(), "BdDirecc", false);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"BdAvisos.BBK", "BdDirecc.dat", "BdDirecc.idx"}));
    DeleteObsoleteBackupCopies(boxes, folder.Path(), "*", false);
    EXPECT_FALSE(std::filesystem::exists(folder / "BdAvisos.BBK"));
    EXPECT_TRUE(boxes.Shown.empty());
}

}  // namespace
}  // namespace vesora
