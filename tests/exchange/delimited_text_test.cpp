// Delimited text: the splitter reads back what the export writes (checked
// against Python's csv module both ways), keeps reading files of the older
// form as before, and decodes Windows-1252 files; the text import maps
// columns onto contacts, cards and diary entries with its lookups, keys and
// summary.
#include <gtest/gtest.h>

#include <fstream>

#include "exchange/delimited_text.h"
#include "exchange/text_import.h"
#include "foundation/util_vdb.h"
#include "platform/db/field.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/foundation/python_oracle.h"

namespace vesora::testing {
namespace {

using Exchange::SplitImportLine;
using TValues = std::vector<std::string>;

TEST(SplitImportLine, ReadsDelimitedAndPlainValues) {
    const struct {
        const char* Line;
        char Separator, Delimiter;
        TValues Values;
    } cases[] = {
        {"a;b;c", ';', '"', {"a", "b", "c"}},
        {"a;;c", ';', '"', {"a", "", "c"}},
        {"a;b;", ';', '"', {"a", "b"}},  // no empty value after a last separator
        {"\"\";x", ';', '"', {"", "x"}},
        {"\"a;b\";c", ';', '"', {"a;b", "c"}},
        // A doubled delimiter is one delimiter of the value.
        {"\"Le \"\"Petit\"\" Café\";1", ';', '"', {"Le \"Petit\" Café", "1"}},
        {"\"fin \"\"\";1", ';', '"', {"fin \"", "1"}},
        {"\"x\"\";y\";z", ';', '"', {"x\";y", "z"}},
        // Files of the older form, whose values never doubled the delimiter.
        {"\"a\"b\";c", ';', '"', {"a\"b", "c"}},
        {"\"a\";b\";c", ';', '"', {"a", "b\"", "c"}},
        {"\"ouvert;c", ';', '"', {"\"ouvert;c"}},
        {"a\tb", '\t', '\0', {"a", "b"}},
        {"'a|b'|c", '|', '\'', {"a|b", "c"}},
        {"\"a\";b", ';', '\0', {"\"a\"", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitImportLine(c.Line, c.Separator, c.Delimiter), c.Values) << c.Line;
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += std::to_string(i) + ";";
    EXPECT_EQ(SplitImportLine(wide, ';', '"').size(), Exchange::kMaxLineValues);
}

// What Python's strict decoder refuses as UTF-8 is read as Windows-1252,
// as every other file that is not UTF-8: an encoded surrogate, an overlong
// form or a code point past U+10FFFF never reaches a module's data.
TEST(DecodeImportText, UTF8IsWhatPythonsStrictDecoderTakes) {
    const char* const cases[] = {
        "Zo\xC3\xA9",                // é
        "\xEF\xBB\xBFZo\xC3\xA9",     // with its mark
        "\xED\x9F\xBF",              // U+D7FF, below the surrogates
        "\xED\xA0\x80",              // U+D800 encoded
        "\xED\xBF\xBF",              // U+DFFF encoded
        "\xE0\x80\xAF",              // "/" overlong in three bytes
        "\xC0\xAF",                  // and in two
        "\xF0\x80\x80\xAF",          // and in four
        "\xF4\x8F\xBF\xBF",          // U+10FFFF
        "\xF4\x90\x80\x80",          // U+110000
        "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80",
        "\xEF\xBF\xBD",              // U+FFFD written out
        "a\xC3",                     // cut short
        "\x80\x81\x8D\x8F\x90\x9D",  // continuation bytes alone, and the five Windows-1252 lacks
    };
    std::string input;
    for (const char* bytes : cases) input += ToHex(bytes) + "\n";
    const std::string theirs = RunPython(
        "import sys\n"
        "for line in sys.stdin.read().split():\n"
        "    data = bytes.fromhex(line)\n"
        "    try:\n"
        "        text = data.decode('utf-8-sig')\n"
        "    except UnicodeDecodeError:\n"
        "        text = data.decode('cp1252', errors='replace')\n"
        "    print(text.encode('utf-8').hex())\n",
        input);
    std::string ours;
    for (const char* bytes : cases) ours += ToHex(Exchange::DecodeImportText(bytes)) + "\n";
    EXPECT_EQ(ours, theirs);
}

TEST(DecodeImportText, TakesUtf8AsItIsAndWindows1252Otherwise) {
    EXPECT_EQ(Exchange::DecodeImportText("Émile;Zoé"), "Émile;Zoé");
    EXPECT_EQ(Exchange::DecodeImportText("\xEF\xBB\xBFÉmile"), "Émile");
    EXPECT_EQ(Exchange::DecodeImportText("\xC9mile;\x80;\x9C"), "Émile;€;œ");
    EXPECT_EQ(Exchange::SplitLines("a\r\nb\rc\nd"), (TValues{"a", "b", "c", "d"}));
}

TEST(CheckSeparators, RefusesAmbiguousChoices) {
    const struct {
        const char *Separator, *Delimiter;
        bool Refused;
    } cases[] = {{";", "\"", false}, {"\t", "", false}, {"|", "'", false}, {"\"", "\"", true},
                 {"", "\"", true},   {";;", "\"", true}, {"é", "\"", true}, {";", "é", true}};
    for (const auto& c : cases)
        EXPECT_EQ(Exchange::CheckSeparators(c.Separator, c.Delimiter).has_value(), c.Refused)
            << c.Separator << " " << c.Delimiter;
}

// The fields of a check list: only the named ones, in their order in the query.
class TNamedChecks : public UtilVdb::TFieldCheckList {
public:
    explicit TNamedChecks(std::set<std::string> names) : names_(std::move(names)) {}
    int ItemState(const TField* field) const override { return names_.count(field->FieldName()) ? 1 : 0; }

private:
    std::set<std::string> names_;
};

class TTextExchangeTest : public TExchangeTest {
protected:
    // Python's csv reading of a file: one list of values per row, as JSON.
    std::string PythonRead(const std::string& file, char separator, char delimiter) {
        const std::string quoting = delimiter == '\0' ? "quoting=csv.QUOTE_NONE" : "quotechar=chr(" + std::to_string(int(delimiter)) + ")";
        return RunPython("import csv, sys, json\n"
                         "with open(sys.stdin.read().strip(), newline='', encoding='utf-8') as f:\n"
                         "    print(json.dumps(list(csv.reader(f, delimiter=chr(" +
                             std::to_string(int(separator)) + "), " + quoting + ")), ensure_ascii=False))\n",
                         file);
    }

    static std::string Json(const std::vector<TValues>& rows) {
        std::string json = "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            json += r ? ", [" : "[";
            for (std::size_t i = 0; i < rows[r].size(); ++i) {
                json += i ? ", \"" : "\"";
                for (char c : rows[r][i]) json += c == '"' ? std::string("\\\"") : c == '\t' ? std::string("\\t") : std::string(1, c);
                json += "\"";
            }
            json += "]";
        }
        return json + "]\n";
    }

    bool ImportText(tImportarTxt::TSettings settings, int module, std::optional<bool> answer = true) {
        TFormModuloDatos& target = Target();
        if (!target.ArePermanentDatasetsOpen()) {
            EXPECT_TRUE(target.OpenPermanentDatasets()) << ShownBoxes();
        }
        if (answer) Boxes.Answers.push_back(*answer);
        tImportarTxt importer(std::move(settings), *target.GetModuleQuery(module), nullptr, target, Boxes);
        const bool done = importer.Import();
        Counts = {importer.Inserted(), importer.Modified(), importer.Refused(), importer.FormatErrors(),
                  importer.SaveErrors()};
        GroupsAdded = importer.GroupsAdded();
        Told = {importer.ExtraColumnLines(), importer.NulCutValues(), int(importer.ReadAsUtf16())};
        return done;
    }

    std::map<std::string, std::map<std::string, std::string>> ContactsByName() {
        std::map<std::string, std::map<std::string, std::string>> byName;
        for (auto& row : Rows(Destination(), "BdDirecc")) byName[row["NOMBRE"]] = row;
        return byName;
    }

    std::string Destination() const { return TargetHost.Directory; }

    std::vector<int> Counts;
    bool GroupsAdded = false;
    // Lines with values past the mapping, values cut at a NUL, a UTF-16 file.
    std::vector<int> Told;
};

// Values holding the separator, the delimiter, CR, LF, accents or nothing
// read back by Python's csv as the data, line breaks as blanks, under each
// separator and delimiter choice.
TEST_F(TTextExchangeTest, PythonReadsTheExportAsTheData) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Le \"Petit\" Café")}, {"Empresa", Variant("a;b|c\td")},
                         {"mDireccion", Variant("rue 1\r\n2e étage\nporte\rB")}},
                        {{"NOMBRE", Variant("Zoé")}}});
    TDataSet& query = Data("QryDireccion");
    query.Open();
    const TNamedChecks checks({"NOMBRE", "Empresa", "mDireccion"});
    const std::vector<TValues> expected = {{"Le \"Petit\" Café", "rue 1 2e étage porte B", "a;b|c\td"},
                                           {"Zoé", "", ""}};
    for (const char separator : {';', '\t', '|'}) {
        for (const char delimiter : {'"', '\'', '\0'}) {
            if (delimiter == '\0' && separator != '|') continue;  // values hold ';' and tabs
            SCOPED_TRACE(std::string(1, separator) + std::string(1, delimiter));
            const std::string file = Folder / "export.txt";
            ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, query, file, separator, delimiter, false, nullptr, &checks));
            if (delimiter == '\0') continue;
            EXPECT_EQ(PythonRead(file, separator, delimiter), Json(expected));
            // And our own import reads what we wrote.
            std::ifstream in(file, std::ios::binary);
            const auto lines = Exchange::SplitLines(std::string(std::istreambuf_iterator<char>(in), {}));
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(SplitImportLine(lines[0], separator, delimiter), expected[0]);
        }
    }
}

// A value of any type that holds the separator is delimited: a date under
// "/" reads back whole.
TEST_F(TTextExchangeTest, ADateHoldingTheSeparatorIsDelimited) {
    TMemoryDataSet days;
    days.Structure = {{"Nom", ftString, 20}, {"Jour", ftDate}};
    days.Open();
    days.AppendRecordValues({Variant("Noël"), Variant::FromDateTime(EncodeDate(2026, 12, 25))});
    const std::string file = Folder / "jours.txt";
    ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, days, file, '/', '"', false, nullptr, nullptr));
    EXPECT_EQ(PythonRead(file, '/', '"'), Json({{"Noël", days.FieldByName("Jour")->AsString()}}));
    EXPECT_NE(days.FieldByName("Jour")->AsString().find('/'), std::string::npos);
}

// Files from Python's csv.writer, minimal and full quoting, import to the
// same values; the group, country and salutation columns become ids, added
// when missing.
TEST_F(TTextExchangeTest, FilesFromPythonImportToTheSameValues) {
    for (const char* quoting : {"QUOTE_MINIMAL", "QUOTE_ALL"}) {
        SCOPED_TRACE(quoting);
        TargetModule.reset();
        std::filesystem::remove_all(Destination());
        TDataInstaller().InstallDataDirectory(Destination());
        const std::string file = Folder / "python.txt";
        RunPython(std::string("import csv, sys\n"
                              "with open(sys.stdin.read().strip(), 'w', newline='', encoding='utf-8') as f:\n"
                              "    w = csv.writer(f, delimiter=';', quoting=csv.") +
                      quoting +
                      ")\n"
                      "    w.writerow(['Nom', 'Groupe', 'Pays', 'Entreprise'])\n"
                      "    w.writerow(['Le \"Petit\" Café', 'Clients', 'Atlantide', 'a;b'])\n"
                      "    w.writerow(['Zoé', 'clients', '', ''])\n"
                      "    w.writerow(['Émile', '', 'Atlantide', 'fin \"'])\n",
                  file);
        ASSERT_TRUE(ImportText({.FileName = file, .TableName = "BdDirecc",
                                .Mapping = {"NOMBRE", "sGrupo", "sPais", "Empresa"}, .SkipFirstLine = true},
                               2))
            << ShownBoxes();
        EXPECT_EQ(Counts, (std::vector<int>{3, 0, 0, 0, 0}));
        EXPECT_TRUE(GroupsAdded);
        auto contacts = ContactsByName();
        ASSERT_EQ(contacts.size(), 3u);
        EXPECT_EQ(contacts["Le \"Petit\" Café"]["Empresa"], "a;b");
        EXPECT_EQ(contacts["Émile"]["Empresa"], "fin \"");
        EXPECT_EQ(contacts["Zoé"]["PGRUPO"], contacts["Le \"Petit\" Café"]["PGRUPO"]) << "one group, any case";
        EXPECT_NE(contacts["Zoé"]["PGRUPO"], "0");
        EXPECT_EQ(contacts["Émile"]["PGRUPO"], "0");
        EXPECT_EQ(contacts["Émile"]["PPAIS"], contacts["Le \"Petit\" Café"]["PPAIS"]);
        EXPECT_NE(contacts["Émile"]["PPAIS"], "0");
    }
}

// Python's csv writes values holding line breaks inside the delimiter: each
// stays one value of its record, and the columns after it keep their place.
TEST_F(TTextExchangeTest, AQuotedLineBreakStaysInsideItsValue) {
    const std::string file = Folder / "lignes.txt";
    RunPython("import csv, sys\n"
              "with open(sys.stdin.read().strip(), 'w', newline='', encoding='utf-8') as f:\n"
              "    w = csv.writer(f, delimiter=';')\n"
              "    w.writerow(['Nom', 'Adresse', 'Entreprise', 'Ville'])\n"
              "    w.writerow(['Anne', 'rue des Lilas\\nseconde ligne', 'Acme', 'Nantes'])\n"
              "    w.writerow(['Bruno', '1 place\\r\\nBâtiment \"B\";2', '', 'Lyon'])\n",
              file);
    ASSERT_TRUE(ImportText({.FileName = file, .TableName = "BdDirecc",
                            .Mapping = {"NOMBRE", "mDireccion", "Empresa", "POBLACION"}, .SkipFirstLine = true},
                           2))
        << ShownBoxes();
    EXPECT_EQ(Counts, (std::vector<int>{2, 0, 0, 0, 0}));
    EXPECT_EQ(Told, (std::vector<int>{0, 0, 0}));
    auto contacts = ContactsByName();
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_NE(contacts["Anne"]["mDireccion"].find("seconde ligne"), std::string::npos);
    EXPECT_EQ(contacts["Anne"]["Empresa"], "Acme");
    EXPECT_EQ(contacts["Anne"]["POBLACION"], "Nantes");
    EXPECT_NE(contacts["Bruno"]["mDireccion"].find("Bâtiment \"B\";2"), std::string::npos);
    EXPECT_EQ(contacts["Bruno"]["POBLACION"], "Lyon");

    // An opening delimiter that never closes keeps its line to itself.
    EXPECT_EQ(Exchange::SplitRecords("\"ouvert;a\r\nb;c\r\n", ';', '"'), (TValues{"\"ouvert;a", "b;c"}));
    EXPECT_EQ(Exchange::SplitRecords("\"a\nb\";c\n\"d\"\"\ne\"\n", ';', '"'),
              (TValues{"\"a\nb\";c", "\"d\"\"\ne\""}));
    EXPECT_EQ(Exchange::SplitRecords("\"a\nb\";c\n", ';', '\0'), (TValues{"\"a", "b\";c"}));
}

// What the import has to change in a file's data is told in its summary:
// values past the mapped columns, a value cut at a NUL, a UTF-16 file (read
// as such).
TEST_F(TTextExchangeTest, WhatTheFileCannotGiveIsToldInTheSummary) {
    const std::string utf16 = Folder / "utf16.txt";
    const std::string utf16le = Folder / "utf16le.txt";
    RunPython("import sys\n"
              "a, b = sys.stdin.read().split()\n"
              "open(a, 'w', encoding='utf-16', newline='').write('Émile;Créteil\\r\\n')\n"
              "open(b, 'w', encoding='utf-16-le', newline='').write('Émile;Créteil\\r\\n')\n",
              utf16 + " " + utf16le);
    const struct {
        std::string File;
        std::vector<int> Told;
        const char* Note;
        const char* Town;
    } cases[] = {
        {Folder.Write("nul.txt", std::string("Émile;Cr\0teil\r\n", 16)), {0, 1, 0},
         "Valeurs coupées à un caractère nul : 1", "Cr"},
        {Folder.Write("trop.txt", "Émile;Créteil;en trop\r\n"), {1, 0, 0},
         "Lignes ayant plus de valeurs que de colonnes choisies (valeurs en trop ignorées) : 1", "Créteil"},
        {utf16, {0, 0, 1}, "Le fichier est en UTF-16 ; il a été lu comme tel.", "Créteil"},
        {utf16le, {0, 0, 1}, "Le fichier est en UTF-16 ; il a été lu comme tel.", "Créteil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TargetModule.reset();
        std::filesystem::remove_all(Destination());
        TDataInstaller().InstallDataDirectory(Destination());
        Boxes.Shown.clear();
        ASSERT_TRUE(ImportText({.FileName = c.File, .TableName = "BdDirecc", .Mapping = {"NOMBRE", "POBLACION"}}, 2))
            << ShownBoxes();
        EXPECT_EQ(Told, c.Told);
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_NE(Boxes.Shown.back().message.find(c.Note), std::string::npos) << Boxes.Shown.back().message;
        EXPECT_EQ(ContactsByName()["Émile"]["POBLACION"], c.Town);
    }
}

// Lines with too few values, the same file again with and without
// replacing, a refused summary, a diary without dates and a Windows-1252 file.
TEST_F(TTextExchangeTest, ImportRulesAndSummary) {
    const std::string file = Folder.Write("contacts.txt", "\"Anne\";\"Oui\";\"Nantes\"\r\n"
                                                          "\"Bruno\";\"non\"\r\n"
                                                          "\"Carole\"\r\n");
    const tImportarTxt::TSettings contacts{.FileName = file, .TableName = "BdDirecc",
                                           .Mapping = {"NOMBRE", "fEmergencia", "POBLACION"}};
    ASSERT_TRUE(ImportText(contacts, 2)) << ShownBoxes();
    EXPECT_EQ(Counts, (std::vector<int>{2, 0, 0, 1, 0})) << "one value short is accepted, two are not";
    auto rows = ContactsByName();
    EXPECT_EQ(rows["Anne"]["POBLACION"], "Nantes");
    EXPECT_EQ(rows.count("Carole"), 0u);

    EXPECT_FALSE(ImportText(contacts, 2, std::nullopt));
    EXPECT_EQ(Counts, (std::vector<int>{0, 0, 2, 1, 0}));
    EXPECT_NE(Boxes.Shown.back().message.find("erreurs de format dans le texte; corrigez"), std::string::npos);

    auto replaced = contacts;
    replaced.Replace = true;
    ASSERT_TRUE(ImportText(replaced, 2));
    EXPECT_EQ(Counts, (std::vector<int>{0, 2, 0, 1, 0}));

    const auto before = Rows(Destination(), "BdDiario");
    const std::string diary = Folder.Write("journal.txt", "Voyage;Départ\r\nRetour;Arrivée\r\n");
    const tImportarTxt::TSettings entries{.FileName = diary, .TableName = "BdDiario",
                                          .Mapping = {"Descripcion", "Notas"}, .Delimiter = '\0'};
    EXPECT_FALSE(ImportText(entries, 6, false));
    EXPECT_EQ(Rows(Destination(), "BdDiario"), before) << "Non leaves the table as it was";
    ASSERT_TRUE(ImportText(entries, 6));
    const auto written = Rows(Destination(), "BdDiario");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_FALSE(written[0].at("Fecha").empty()) << "today's date";

    const std::string legacy = Folder.Write("ancien.txt", "\xC9mile;Cr\xE9teil\r\n");
    ASSERT_TRUE(ImportText({.FileName = legacy, .TableName = "BdDirecc", .Mapping = {"NOMBRE", "POBLACION"}}, 2));
    EXPECT_EQ(ContactsByName()["Émile"]["POBLACION"], "Créteil");
}

}  // namespace
}  // namespace vesora::testing
