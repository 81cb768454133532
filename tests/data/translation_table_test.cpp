// The translation table the program ships: written from rows, read back
// through the engine's default session in the order written, with the rows
// the build made from the French texts' source; refusals leave the previous
// table as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/translation_table.h"
#include "engine/components/component_layer.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_errors.h"
#include "foundation/translation.h"
#include "foundation/translation_file.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "tests/foundation/temp_folder.h"

namespace vesora {

// For the comparisons of rows (found by argument lookup).
bool operator==(const TTranslationRow& a, const TTranslationRow& b) {
    // The text is an optional, so a row with no text equals another row with no text but differs
    // from one whose text is an empty string. The round trip test relies on this to tell NULL from
    // blank.
    return a.Form == b.Form && a.Control == b.Control && a.Property == b.Property && a.Text == b.Text;
}

// The test library prints rows through this operator when a comparison fails. It has to stand in
// the row's own namespace to be found, and it writes a missing text as <NULL>, so that it doesn't
// look like an empty one.
std::ostream& operator<<(std::ostream& out, const TTranslationRow& row) {
    return out << row.Form << '|' << row.Control << '|' << row.Property << '|' << row.Text.value_or("<NULL>");
}

namespace {

using testing::TTempFolder;

// The rows of a table as read through the dataset, in its order.
std::vector<TTranslationRow> ReadBack(const std::string& path) {
    // The layer is declared before the table, so it is started first and destroyed last. Without
    // it the table refuses to open, as the test without the engine components shows.
    TComponentLayerScope layer;
    TTranslationFileTable table(path);
    table.Open();
    std::vector<TTranslationRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        // The field is kept because it is asked twice: first whether it is NULL, which becomes an
        // empty optional, and otherwise for its text.
        TField* text = table.FieldByName("sTraduccion");
        rows.push_back({table.FieldByName("sForm")->AsString(), table.FieldByName("sControl")->AsString(),
                        table.FieldByName("sCampo")->AsString(),
                        text->IsNull() ? std::nullopt : std::optional<std::string>(text->AsString())});
    }
    return rows;
}

// Forms and controls are deliberately out of alphabetical order, so a table read back sorted by a
// key would fail. The texts cover a line break, surrounding blanks, an apostrophe, accents, NULL
// and more than 3000 bytes. The refusal test depends on there being exactly six rows.
const std::vector<TTranslationRow> kRows = {
    {"TFormZ", "BtnAceptar", "Caption", "&Valider"},
    {"TFormA", "CbTipo", "Items", "Première ligne\nDeuxième\n« troisième »"},
    {"TFormZ", "LblAviso", "Hint", std::nullopt},
    {"TFormZ", "LblBlancos", "Caption", "  deux blancs autour  "},
    {"TFormA", "FormA", "FormCaption", "L'agenda d'aujourd'hui"},
    {"TFormZ", "MemoLargo", "Hint", std::string(3000, 'x') + "é"},
};

TEST(TranslationTable, RowsComeBackInTheOrderWrittenWithNullsAndLinesIntact) {
    TTempFolder folder;
    const std::string path = folder / "vesora_fra.dat";
    WriteTranslationTable(path, kRows);
    const auto rows = ReadBack(path);
    // A difference in size ends the test here, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(rows.size(), kRows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kRows[i]) << "row " << i;
    // Reading leaves the folder (the program's own) as the writer left it:
    // the table's three files, no scratch folder, no lock file.
    std::set<std::string> names;
    // The names go into a set because a directory is listed in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"vesora_fra.blb", "vesora_fra.dat", "vesora_fra.idx"}));
}

TEST(TranslationTable, TheFilterSelectsOneFormAndReopeningReadsTheFileAgain) {
    TTempFolder folder;
    const std::string path = folder / "vesora_fra.dat";
    WriteTranslationTable(path, kRows);
    TComponentLayerScope layer;
    TTranslationFileTable table(path);
    // The filter is set and switched on before the table opens, and it stays in force through the
    // close and the second opening below.
    table.SetFilter("sForm = 'TFormA'");
    table.SetFiltered(true);
    table.Open();
    std::vector<std::string> controls;
    for (table.First(); !table.Eof(); table.Next()) controls.push_back(table.FieldByName("sControl")->AsString());
    // Two of the six rows belong to TFormA, and they come in the order written, CbTipo before
    // FormA.
    EXPECT_EQ(controls, (std::vector<std::string>{"CbTipo", "FormA"}));

    table.Close();
    // The file is replaced while the table is closed. The new row is also a TFormA row, so it
    // passes the filter that is still on.
    WriteTranslationTable(path, {{"TFormA", "Nuevo", "Caption", "Nouveau"}});
    table.Open();
    table.First();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("sControl")->AsString(), "Nuevo");
}

TEST(TranslationTable, RowsThatDoNotFitAreRefusedAndThePreviousTableStays) {
    struct Case {
        TTranslationRow row;
        const char* message;
    };
    // One row for each refusal: a missing form, a control of 61 characters, a property of 21, a
    // form of 61 ending in an accented letter, and an empty text. A NULL text is accepted in
    // kRows, so the last case separates empty from NULL.
    const Case cases[] = {
        {{"", "Btn", "Caption", "x"}, "sForm : valeur obligatoire"},
        {{"TForm", std::string(61, 'c'), "Caption", "x"}, "sControl"},
        {{"TForm", "Btn", std::string(21, 'p'), "x"}, "sCampo"},
        {{std::string(60, 'f') + "é", "Btn", "Caption", "x"}, "sForm"},
        {{"TForm", "Btn", "Caption", ""}, "sTraduccion : texte vide"},
    };
    TTempFolder folder;
    const std::string path = folder / "vesora_fra.dat";
    WriteTranslationTable(path, kRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts again from the six good rows, so the bad one is row 7 counted from one,
        // which is the number the message must give.
        std::vector<TTranslationRow> rows = kRows;
        rows.push_back(c.row);
        try {
            WriteTranslationTable(path, rows);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find("ligne 7"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // After five refusals, each with six good rows ahead of the bad one, the table still holds the
    // six rows of the first writing.
    EXPECT_EQ(ReadBack(path).size(), kRows.size());
}

TEST(TranslationTable, AMissingTableFailsToOpenWithTheEnginesError) {
    TTempFolder folder;
    TComponentLayerScope layer;
    TTranslationFileTable table(folder / "vesora_fra.dat");
    EXPECT_THROW(table.Open(), EVdbEngineError);
    EXPECT_FALSE(table.Active());
}

TEST(TranslationTable, ADamagedTableFailsToOpenWithTheEnginesError) {
    TTempFolder folder;
    const std::string path = folder / "vesora_fra.dat";
    WriteTranslationTable(path, kRows);
    {
        // Opening for both reading and writing keeps the file's length, so just the first 256
        // bytes are overwritten. The inner block closes the stream, which puts the bytes on disk
        // before the table opens.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(256, '\x5A');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    TComponentLayerScope layer;
    TTranslationFileTable table(path);
    EXPECT_THROW(table.Open(), EVdbEngineError);
    EXPECT_FALSE(table.Active());
}

TEST(TranslationTable, OpeningWithoutTheEngineComponentsIsRefused) {
    TTempFolder folder;
    // Writing a table needs no component layer. Opening one does, and there is no layer scope in
    // this test.
    WriteTranslationTable(folder / "vesora_fra.dat", kRows);
    TTranslationFileTable table(folder / "vesora_fra.dat");
    EXPECT_THROW(table.Open(), EDatabaseError);
}

TEST(TranslationTable, TheBuildShipsEveryRowOfTheFrenchTexts) {
    const auto source = ReadTranslationSource(VESORA_FRENCH_TEXTS);
    const auto shipped = ReadBack(VESORA_TRANSLATION_TABLE);
    ASSERT_EQ(shipped.size(), source.size());
    // Row i of the table must be row i of the source, so a changed order fails as well as a
    // changed text.
    for (std::size_t i = 0; i < source.size(); ++i) EXPECT_EQ(shipped[i], source[i]) << "row " << i;
}

}  // namespace
}  // namespace vesora
