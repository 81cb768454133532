// Delimited text: the splitter reads back what the export writes (checked
// against Python's csv module both ways), keeps reading files of the older
// form as before, and decodes Windows-1252 files; the text import maps
// columns onto contacts, cards and diary entries with its lookups, keys and
// summary.
#include <gtest/gtest.h>

#include <fstream>

#include "exchange/delimited_text.h"
#include "exchange/dialog_parts.h"
#include "exchange/own_format_export.h"
#include "exchange/own_format_import.h"
#include "exchange/text_import.h"
#include "foundation/options/option_store.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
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

    // The mapping the import dialog starts from a first line of names.
    std::vector<std::string> MappingOfHeader(int module, const std::string& file, char separator,
                                             char delimiter) {
        TFormModuloDatos& target = Target();
        TStringList fields;
        target.ListImportFields(*target.GetModuleQuery(module), fields);
        std::vector<std::string> shown, names;
        for (int i = 0; i < fields.Count(); ++i) {
            shown.push_back(fields[i]);
            names.push_back(static_cast<const TField*>(fields.GetObject(i))->FieldName());
        }
        Exchange::TColumnMapping mapping(shown, names);
        const auto lines = Exchange::SplitLines(ReadWhole(file));
        if (!lines.empty()) mapping.IncludeColumns(SplitImportLine(lines.front(), separator, delimiter));
        return mapping.MappedFields();
    }

    // A text export of the module's query in the current module, with the
    // header line; left: fields left out of the dialog's list.
    void ExportText(int module, const std::string& file, const std::set<std::string>& left = {}) {
        // The lookups show their names as in the module's window; the list
        // of contacts, which no window opened here, the export opens itself.
        for (const char* table :
             {"TblGrupos", "TblFichasGrupos", "TblPaises", "TblDireccSaludos", "TblDireccSufijos"})
            if (!CurrentModule().Dataset(table).Active()) CurrentModule().Dataset(table).Open();
        TDataSet& query = *CurrentModule().GetModuleQuery(module);
        const bool wasOpen = query.Active();
        if (!wasOpen) query.Open();
        query.Refresh();
        const TExportChecks checks(CurrentModule(), query, left);
        ASSERT_TRUE(UtilVdb::ExportQueryToTextFile(Boxes, query, file, ';', '"', true, nullptr, &checks));
        if (!wasOpen) query.Close();
    }

    // The columns whose values differ between two exports of one layout,
    // by header name (a differing row count or header says so).
    static std::set<std::string> DifferingColumns(const std::string& first, const std::string& second) {
        const auto a = Exchange::SplitLines(ReadWhole(first)), b = Exchange::SplitLines(ReadWhole(second));
        if (a.empty() || b.empty() || a.front() != b.front()) return {"(en-tête)"};
        if (a.size() != b.size()) return {"(nombre de lignes)"};
        const auto names = SplitImportLine(a.front(), ';', '\0');
        std::set<std::string> differing;
        for (std::size_t r = 1; r < a.size(); ++r) {
            const auto x = SplitImportLine(a[r], ';', '"'), y = SplitImportLine(b[r], ';', '"');
            for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i)
                if ((i < x.size() ? x[i] : "") != (i < y.size() ? y[i] : ""))
                    differing.insert(i < names.size() ? names[i] : std::to_string(i));
        }
        return differing;
    }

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

// What leaves comes back: each module with a text import, its records
// holding a value in every column its export writes, is exported with the
// header line, imported into a fresh folder with the mapping the first
// line gives, and exported again. Every column but the date of the last
// change (which the import sets) reads the same; without that column the
// two files are equal byte for byte.
TEST_F(TTextExchangeTest, TheProgramsOwnExportComesBackAsItLeft) {
    using TRow = std::map<std::string, Variant>;
    const TDateTime day = EncodeDate(1984, 2, 29);
    Insert("BdGrupos",
           {{{"IdGrupo", Variant(5)}, {"IdGrupoAnt", Variant(5)}, {"Grupo", Variant("Clients")}}});
    Insert("BdFichasGrupos",
           {{{"IdGrupo", Variant(3)}, {"IdGrupoAnt", Variant(3)}, {"Grupo", Variant("Maison")}}});
    const int country = Insert("BdPaises", {{{"Pais", Variant("Atlantide")}}})[0];
    const int home = Insert("BdPaises", {{{"Pais", Variant("Groenland")}}})[0];
    const int salutation = Insert("BdDireccSaludos", {{{"sNombre", Variant("Maître")}}})[0];
    const int suffix = Insert("BdDireccSufijos", {{{"sNombre", Variant("fils")}}})[0];
    // Every text field of the table gets a value of its own; the others are named.
    const auto everyText = [this](const std::string& table, TRow row) {
        auto fields = Table(table);
        fields->Open();
        for (int i = 0; i < fields->FieldCount(); ++i) {
            const TField* field = fields->Fields()->Fields(i);
            const std::string name = field->FieldName();
            if (row.count(name) || name == "ATRIBUTOS" || name == "LETRA" || name == "mHojaCalc") continue;
            if (field->DataType() == ftString)
                row[name] = Variant(name.substr(0, std::size_t(std::min(field->Size() - 3, 6))) + " é");
            if (field->DataType() == ftMemo) row[name] = Variant(name + " ; \"cité\" é");
        }
        return row;
    };
    const TRow contact = everyText("BdDirecc", {{"NOMBRE", Variant("Émile Durand")},
                                                {"sNombrePropio", Variant("Émile")},
                                                {"sApellido2", Variant("Durand")},
                                                {"PGRUPO", Variant(5)},
                                                {"PPAIS", Variant(country)},
                                                {"pPaisPers", Variant(home)},
                                                {"pSaludo", Variant(salutation)},
                                                {"pSufijo", Variant(suffix)},
                                                {"DesfaseHora", Variant(-3)},
                                                {"DesfaseHoraPers", Variant(2)},
                                                {"pSexo", Variant(1)},
                                                {"FECHANACIM", Variant::FromDateTime(day)},
                                                {"FechaAniversario", Variant::FromDateTime(day)},
                                                {"FAVISONACIM", Variant(true)},
                                                {"fAniversario", Variant(false)},
                                                {"FEMERGENCIA", Variant(true)},
                                                {"fPDA", Variant(true)},
                                                {"fHojaCalc", Variant(false)},
                                                {"fBlobOle", Variant::Null()},
                                                {"mTelefonos", Variant("Bureau\r01 02 03 04 05")},
                                                {"NOTAS", Variant("à noter")}});
    // The program clears a contact's document flag when it holds no document.
    const std::vector<int> contacts =
        Insert("BdDirecc",
               {contact,
                {{"NOMBRE", Variant("Zoé Martin")}, {"PGRUPO", Variant(5)}, {"fBlobOle", Variant::Null()}}});
    const TRow card = everyText("BdFichas", {{"Descripcion", Variant("Clés du garage")},
                                             {"PGrupo", Variant(3)},
                                             {"Fecha", Variant::FromDateTime(day)},
                                             {"pContacto", Variant(contacts[0])},
                                             {"fHojaCalc", Variant(false)}});
    Insert("BdFichas", {card, {{"Descripcion", Variant("Vélo")}}});
    const TRow entry = everyText("BdDiario", {{"Descripcion", Variant("Voyage")},
                                              {"Fecha", Variant::FromDateTime(day)},
                                              {"pContacto", Variant(contacts[0])},
                                              {"fHojaCalc", Variant(false)}});
    Insert("BdDiario",
           {entry, {{"Descripcion", Variant("Retour")}, {"Fecha", Variant::FromDateTime(day + 1)}}});

    // An alarm as the program keeps it: its first and next activation given.
    const TDateTime later = EncodeDate(2031, 3, 4);
    const auto alarm = [](TDateTime date, TRow row) {
        const Variant time = Variant::FromDateTime(EncodeTime(9, 30, 0, 0));
        row.insert({{"Fecha", Variant::FromDateTime(date)},
                    {"FechaIni", Variant::FromDateTime(date)},
                    {"Hora", time},
                    {"HoraIni", time}});
        return row;
    };
    Insert("BdAvisos", {everyText("BdAvisos", alarm(later, {{"Descripcion", Variant("Réunion")},
                                                            {"FActivo", Variant(true)},
                                                            {"FSonido", Variant(false)},
                                                            {"FAvisarEjecProg", Variant(true)},
                                                            {"FNoAvisarCaducado", Variant(true)},
                                                            {"TipoSonido", Variant(2)},
                                                            {"fPDA", Variant(true)},
                                                            {"fHojaCalc", Variant(false)}})),
                        alarm(later + 2, {{"Descripcion", Variant("Dentiste")}})});
    Insert("BdTareas",
           {everyText("BdTareas", {{"Descripcion", Variant("Déclarer")},
                                   {"FechaClave", Variant::FromDateTime(day)},
                                   {"FechaIntro", Variant::FromDateTime(day)},
                                   {"PorcHecho", Variant(40)},
                                   {"FechaIni", Variant::FromDateTime(day + 3)},
                                   {"FechaFin", Variant::FromDateTime(day + 9)},
                                   {"FechaEspFin", Variant::FromDateTime(later + 7)},
                                   {"FechaEspIni", Variant::FromDateTime(later)},
                                   {"fCopiada", Variant(true)},
                                   {"fHojaCalc", Variant(false)}}),
            {{"Descripcion", Variant("Ranger")}, {"FechaClave", Variant::FromDateTime(day + 1)}}});

    // Alarms and tasks come back through the program's archive, their only import.
    const struct {
        int Module;
        bool Text;
    } modules[] = {{2, true}, {3, false}, {4, false}, {5, true}, {6, true}};
    for (const auto [module, text] : modules) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(Module->OpenPermanentDatasets()) << ShownBoxes();
        const std::string first = Folder / ("premier" + std::to_string(module) + ".txt");
        const std::string firstKept = Folder / ("premier-sans-date" + std::to_string(module) + ".txt");
        ExportText(module, first);
        ExportText(module, firstKept, {"FechaModif"});
        // The names of the lookups leave with the records.
        const std::map<int, std::vector<const char*>> names = {
            {2, {"\"Maître\"", "\"fils\"", "\"Clients\"", "\"Atlantide\"", "\"Groenland\"", "Femme"}},
            {5, {"\"Maison\"", "Émile Durand"}},
            {6, {"Émile Durand"}}};
        if (names.count(module))
            for (const char* name : names.at(module))
                EXPECT_NE(ReadWhole(first).find(name), std::string::npos) << name;

        const Exchange::TAccessSecurity security{.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};
        const std::string archive = Folder / "export.exp";
        if (!text) {
            TDataSet& query = *Module->GetModuleQuery(module);
            query.Open();
            ASSERT_TRUE(tExportar(archive, nullptr, query, *Module, Boxes, security).Export(false, false));
            query.Close();
        }
        // Python's csv rewrites the export with its columns in reverse order.
        const std::string reordered = Folder / ("python" + std::to_string(module) + ".txt");
        if (text)
            RunPython(
                "import csv, sys\n"
                "source, target = sys.stdin.read().split('\\n')[:2]\n"
                "with open(source, newline='', encoding='utf-8') as f:\n"
                "    rows = list(csv.reader(f, delimiter=';'))\n"
                "with open(target, 'w', newline='', encoding='utf-8') as f:\n"
                "    w = csv.writer(f, delimiter=';')\n"
                "    for row in rows:\n"
                "        w.writerow(row[::-1])\n",
                first + "\n" + reordered);
        for (const std::string& file :
             text ? std::vector<std::string>{first, reordered} : std::vector{archive}) {
            SCOPED_TRACE(file);
            TargetModule.reset();
            std::filesystem::remove_all(Destination());
            TDataInstaller().InstallDataDirectory(Destination());
            const std::string table = Constantes::GetModuleTableName(module);
            if (text && module != 2) {
                // The associated contact goes back by its name: the contacts
                // come first, and the lists are refreshed as after an import
                // (the list of contacts itself stays closed, as no window opened it).
                const std::string people = Folder / "premier2.txt";
                ASSERT_TRUE(ImportText({.FileName = people,
                                        .TableName = "BdDirecc",
                                        .Mapping = MappingOfHeader(2, people, ';', '"'),
                                        .SkipFirstLine = true},
                                       2))
                    << ShownBoxes();
                Target().RefreshAll();
            }
            if (text) {
                ASSERT_TRUE(ImportText({.FileName = file,
                                        .TableName = table,
                                        .Mapping = MappingOfHeader(module, file, ';', '"'),
                                        .SkipFirstLine = true},
                                       module))
                    << ShownBoxes();
                EXPECT_EQ(Counts, (std::vector<int>{2, 0, 0, 0, 0})) << ShownBoxes();
            } else {
                TFormModuloDatos& target = Target();
                ASSERT_TRUE(target.OpenPermanentDatasets()) << ShownBoxes();
                TVdbTable viewing(nullptr);
                ASSERT_TRUE(OpenExportArchive(file, module, target, Boxes, security, {}, viewing))
                    << ShownBoxes();
                viewing.Close();
                Boxes.Answers.push_back(true);
                tImportar importer(file, nullptr, false, *target.GetModuleQuery(module), table, target,
                                   Boxes);
                ASSERT_TRUE(importer.Import()) << ShownBoxes();
                EXPECT_EQ(importer.Inserted(), 2);
            }

            const std::string second = Folder / "second.txt", secondKept = Folder / "second-sans-date.txt";
            ExportText(module, second);
            ExportText(module, secondKept, {"FechaModif"});
            const std::string stamp =
                Target().GetModuleQuery(module)->FieldByName("FechaModif")->DisplayName();
            auto differing = DifferingColumns(first, second);
            differing.erase(stamp);
            EXPECT_EQ(differing, std::set<std::string>{});
            EXPECT_TRUE(ReadWhole(secondKept) == ReadWhole(firstKept))
                << ReadWhole(firstKept) << ReadWhole(secondKept);
        }
        TargetModule.reset();
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
    }
}

// A value its field cannot hold is an error while saving that the summary
// counts, and its line stores nothing; the other lines are imported.
TEST_F(TTextExchangeTest, AValueItsFieldCannotHoldIsCounted) {
    const struct {
        const char* Field;
        const char* Value;
        int Module;
    } cases[] = {
        {"FEMERGENCIA", "Nantes", 2},  // a yes/no field
        {"DesfaseHora", "Oui", 2},     // a number
        {"FECHANACIM", "Non", 2},      // a date
        {"sSexo", "Inconnu", 2},       // a name the list does not hold
        {"sContacto", "Personne", 6},  // a contact the folder does not hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        TargetModule.reset();
        std::filesystem::remove_all(Destination());
        TDataInstaller().InstallDataDirectory(Destination());
        const char* title = c.Module == 2 ? "NOMBRE" : "Descripcion";
        const std::string file =
            Folder.Write("valeurs.txt", std::string("Refusé;") + c.Value + "\r\nAccepté;\r\n");
        ASSERT_TRUE(ImportText({.FileName = file,
                                .TableName = Constantes::GetModuleTableName(c.Module),
                                .Mapping = {title, c.Field},
                                .Delimiter = '\0'},
                               c.Module))
            << ShownBoxes();
        EXPECT_EQ(Counts, (std::vector<int>{1, 0, 0, 0, 1}));
        EXPECT_NE(
            Boxes.Shown.back().message.find("Nombre d'erreurs lors de l'enregistrement des données : 1"),
            std::string::npos);
        const auto rows = Rows(Destination(), Constantes::GetModuleTableName(c.Module));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at(c.Module == 2 ? "NOMBRE" : "Descripcion"), "Accepté");
    }
}

}  // namespace
}  // namespace vesora::testing
