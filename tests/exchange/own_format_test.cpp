// The export archive and its merge: every module's records travel from one
// data directory to another with their lookups translated by name and their
// history rows; merging the same data again adds nothing; hostile archives
// are refused with their box, merge nothing and write nothing outside the
// temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/components/table_component.h"
#include "exchange/own_format_export.h"
#include "exchange/own_format_import.h"
#include "foundation/backup_file.h"
#include "foundation/cipher_envelope.h"
#include "foundation/options/option_store.h"
#include "tests/exchange/exchange_fixture.h"

namespace vesora::testing {
namespace {

using TRow = std::map<std::string, Variant>;

// One module as the round trip needs it: its number, the query it is exported from, its table and
// the records to insert. The test takes ids[0] and ids[1] and expects two insertions, so Records
// must hold exactly two.
struct TModuleCase {
    int Module;
    const char* Query;
    const char* Table;
    std::vector<TRow> Records;
};

TDateTime Day(int year, int month, int day) { return EncodeDate(year, month, day); }

// Fields every module table stores that its query does not show: they
// travel too.
const TRow kStoredOnly = {{"ColorChart", Variant(12)},      {"OrgChart", Variant(std::string("\x01\x00organi", 8))},
                          {"TipoChart", Variant(3)},         {"fImportante", Variant(true)},
                          {"fPrueba", Variant(true)},        {"mHojaCalc", Variant("feuille")},
                          {"pUsuario", Variant(4)}};

// Built on the first call and shared afterwards. Other tests pick modules by position (0 is
// contacts, 3 is cards, 4 is the diary), so a new module belongs at the end.
const std::vector<TModuleCase>& ModuleCases() {
    static const std::vector<TModuleCase> cases = [] {
        std::vector<TModuleCase> all = {
            {2, "QryDireccion", "BdDirecc",
             {{{"NOMBRE", Variant("Émile Durand")}, {"Empresa", Variant("Le \"Petit\" Café")}},
              {{"NOMBRE", Variant("Zoé Martin")}, {"mDireccion", Variant("ligne 1\nligne 2")}}}},
            {3, "QryAvisos", "BdAvisos",
             {{{"Descripcion", Variant("Réunion")}, {"Fecha", Variant::FromDateTime(Day(2031, 3, 4))},
               {"FActivo", Variant(false)}},
              {{"Descripcion", Variant("Dentiste")}, {"Fecha", Variant::FromDateTime(Day(2031, 5, 6))},
               {"FActivo", Variant(false)}}}},
            {4, "QryTareas", "BdTareas",
             {{{"Descripcion", Variant("Déclarer")}, {"FechaClave", Variant::FromDateTime(Day(2026, 4, 30))}},
              {{"Descripcion", Variant("Ranger")}, {"FechaClave", Variant::FromDateTime(Day(2026, 5, 2))}}}},
            {5, "QryFichas", "BdFichas",
             {{{"Descripcion", Variant("Clés du garage")}}, {{"Descripcion", Variant("Vélo")}}}},
            {6, "QryDiario", "BdDiario",
             {{{"Descripcion", Variant("Voyage")}, {"Fecha", Variant::FromDateTime(Day(2025, 8, 1))}},
              {{"Descripcion", Variant("Retour")}, {"Fecha", Variant::FromDateTime(Day(2025, 8, 20))}}}},
        };
        // The first record of each module alone receives the extra fields, so the second one shows
        // that empty values travel as well. Map insertion does not overwrite, so a value given in
        // the table above would win over the one in kStoredOnly.
        for (TModuleCase& c : all) c.Records[0].insert(kStoredOnly.begin(), kStoredOnly.end());
        return all;
    }();
    return cases;
}

// Fields whose value the merge gives on purpose: the record's id, the stamp
// and the translated references.
const std::set<std::string> kTranslated = {"IdRegistro", "FechaModif", "PGRUPO", "pGrupo", "PGrupo", "PPAIS",
                                           "pPaisPers", "pSaludo",   "pSufijo", "ATRIBUTOS", "pEvento",
                                           "IdPDA"};

// An alarm's activation fields, which the merge computes again.
bool IsActivationField(const std::string& field) {
    // Matches by prefix, so FechaModif is covered too. The round trip applies this to module 3
    // alone; in the other modules a changed date is a failure.
    return field.starts_with("Fecha") || field.starts_with("Hora") || field == "MinTime";
}

// Exports run from the Source() directory and merges go into Destination(), each with a data
// module of its own. Security plays the installation's password state: changing it between an
// export and an import makes the archive look like one from another installation.
class TOwnFormatTest : public TExchangeTest {
protected:
    // The query is open for the length of the export. protect asks for protection, while the
    // password comes from Security, so a test needs both to get a protected archive.
    bool ExportModule(const TModuleCase& c, bool protect, bool history) {
        TDataSet& query = Data(c.Query);
        query.Open();
        tExportar exporter(Archive(), nullptr, query, *Module, Boxes, Security);
        const bool done = exporter.Export(protect, history);
        query.Close();
        return done;
    }

    // Opens and merges the archive into the target; the summary answered with answer.
    bool ImportModule(const TModuleCase& c, bool replace, std::optional<bool> answer = true) {
        TFormModuloDatos& target = Target();
        // The program keeps these open from its start (the alarms among them).
        if (!target.ArePermanentDatasetsOpen()) {
            EXPECT_TRUE(target.OpenPermanentDatasets()) << ShownBoxes();
        }
        TVdbTable viewing(nullptr);
        // A refused archive returns before the importer exists, so Viewed, Counts and GroupsAdded
        // keep the values of the previous import.
        if (!OpenExportArchive(Archive(), c.Module, target, Boxes, Security, Prompt, viewing)) return false;
        Viewed = viewing.RecordCount();
        viewing.Close();
        // The summary's question comes up inside Import(), so its answer has to be waiting. With
        // nullopt nothing is queued, for merges that must end without asking.
        if (answer) Boxes.Answers.push_back(*answer);
        tImportar importer(Archive(), nullptr, replace, *target.GetModuleQuery(c.Module), c.Table, target, Boxes);
        const bool done = importer.Import();
        // Order used by every expected vector below: inserted, modified, refused, errors.
        Counts = {importer.Inserted(), importer.Modified(), importer.Refused(), importer.Errors()};
        GroupsAdded = importer.GroupsAdded();
        return done;
    }

    // Both data directories as the installer leaves them, the first module open.
    void Fresh() {
        // Both modules go before the directories are removed and reinstalled, since they work on
        // the files in them. Only the source module is built again here; the target is made by the
        // next call of Target(). Records inserted before this call are lost.
        TargetModule.reset();
        Module.reset();
        for (const std::string& directory : {Source(), Destination()}) {
            std::filesystem::remove_all(directory);
            TDataInstaller().InstallDataDirectory(directory);
        }
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
    }

    std::string Source() const { return Host.Directory; }
    std::string Destination() const { return TargetHost.Directory; }

    Exchange::TAccessSecurity Security{.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};
    // Stands in for the access dialog. It accepts when one of Codes enciphers to the archive's
    // token. Prompts grows by one per call, however many codes are tried, so two wrong codes still
    // count as a single prompt.
    TAccessCodePrompt Prompt = [this](const std::string&, const std::string& token, const std::string& key) {
        ++Prompts;
        for (const std::string& code : Codes)
            if (Seguridad::Encripta(code, key) == token) return true;
        return false;
    };
    std::vector<std::string> Codes;
    int Prompts = 0;
    // -1 means that no archive has been opened yet, which tells that state from an archive with no
    // records.
    int Viewed = -1;
    std::vector<int> Counts;
    bool GroupsAdded = false;
};

// Each module, with and without history and protection: every record comes
// back field by field; the history rows follow their records.
TEST_F(TOwnFormatTest, EveryModuleRoundTripsWithItsHistory) {
    for (const TModuleCase& c : ModuleCases()) {
        for (const bool protect : {false, true}) {
            for (const bool history : {false, true}) {
                SCOPED_TRACE(std::string(c.Table) + (protect ? " protected" : "") + (history ? " history" : ""));
                // Twenty combinations run in this one test: five modules, two protections, two
                // histories. Starting again from installed directories keeps the expected counts
                // the same for each.
                Fresh();

                const std::vector<int> ids = Insert(c.Table, c.Records);
                Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(7)}, {"Grupo", Variant("Appels")}}});
                // The first note belongs to the first record and to group 7. The second belongs to
                // the other record, whose NumHistoriales is left alone, so it must stay behind.
                Insert("BdHistorial", {{{"pFuncion", Variant(c.Module)},
                                        {"pRegistro", Variant(ids[0])},
                                        {"pGrupo", Variant(7)},
                                        {"sDescripcion", Variant("Premier appel")}},
                                       {{"pFuncion", Variant(c.Module)},
                                        {"pRegistro", Variant(ids[1])},
                                        {"sDescripcion", Variant("Orphelin")}}});
                {
                    // The inner scope ends the use of this table before the export reads the same
                    // data.
                    auto table = Table(c.Table);
                    table->Open();
                    ASSERT_TRUE(table->Locate("IdRegistro", Variant(ids[0]), {}));
                    table->Edit();
                    table->FieldByName("NumHistoriales")->SetAsInteger(1);
                    table->Post();
                }
                Security.PasswordSet = protect;
                Security.Token = protect ? Seguridad::Encripta("secret", Security.Key) : "";
                // Protection is requested in every run. In the unprotected ones Security has no
                // password, so this also covers a request that has nothing to protect with.
                ASSERT_TRUE(ExportModule(c, true, history));

                TBackupFile reader(Boxes);
                const std::string title = reader.ReadArchiveHeader(Archive());
                // The title is the enciphered file name followed by the token. Enciphering keeps
                // the length, so for "BdDirecc" the first 8 + 4 = 12 characters are the name and
                // the rest is the token.
                EXPECT_EQ(Seguridad::Desencripta(title.substr(0, std::string(c.Table).size() + 4), Security.Key),
                          std::string(c.Table) + ".dat");
                EXPECT_EQ(title.size(), std::string(c.Table).size() + 4 + Security.Token.size());

                const auto before = Rows(Source(), c.Table);
                ASSERT_TRUE(ImportModule(c, false)) << ShownBoxes();
                EXPECT_EQ(Viewed, static_cast<int>(c.Records.size()));
                EXPECT_EQ(Counts, (std::vector<int>{2, 0, 0, 0}));
                const auto after = Rows(Destination(), c.Table);
                ASSERT_EQ(after.size(), before.size());
                // Rows are compared by position, so the merge has to keep the order of the
                // records. NumHistoriales is left out here; the history rows themselves are
                // checked further down.
                for (std::size_t r = 0; r < before.size(); ++r)
                    for (const auto& [field, value] : before[r])
                        if (!kTranslated.count(field) && field != "NumHistoriales" &&
                            !(c.Module == 3 && IsActivationField(field))) {
                            EXPECT_EQ(after[r].at(field), value) << field;
                        }
                const auto notes = Rows(Destination(), "BdHistorial");
                if (history) {
                    // Only the record that counts its notes brings them.
                    ASSERT_EQ(notes.size(), 1u);
                    EXPECT_EQ(notes[0].at("sDescripcion"), "Premier appel");
                    // The note must point to the id its record received in the target, not to the
                    // one it had in the source.
                    EXPECT_EQ(notes[0].at("pRegistro"), after[0].at("IdRegistro"));
                    // The installed group and the one the archive brought.
                    const auto groups = Rows(Destination(), "BdHistorialGrupos");
                    ASSERT_EQ(groups.size(), 2u);
                    // The two groups may come in either order, so the one brought by the archive
                    // is picked by its name.
                    const auto& brought = groups[0].at("Grupo") == "Appels" ? groups[0] : groups[1];
                    EXPECT_EQ(brought.at("Grupo"), "Appels");
                    EXPECT_EQ(notes[0].at("pGrupo"), brought.at("IdGrupo"));
                } else {
                    EXPECT_TRUE(notes.empty());
                }
                // Import and export share the same Security here, so the archive's token matches
                // and the prompt must not be called.
                EXPECT_EQ(Prompts, 0) << "the same installation's token asks nothing";
            }
        }
    }
}

// Contacts' lookups travel by name: a group the target holds under another
// case is taken, a missing one is added at the top level after the largest
// id, countries, salutations and categories are found or added; a group the
// archive cannot name gives group 0; a handheld link is cleared.
TEST_F(TOwnFormatTest, ContactLookupsAreTranslatedByName) {
    const TModuleCase& contacts = ModuleCases()[0];
    // Club is a child of Famille in the source, which makes its missing parent in the target worth
    // checking.
    Insert("BdGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant("Famille")}},
                        {{"IdGrupo", Variant(2)}, {"Grupo", Variant("Club")}, {"pPadre", Variant(1)}}});
    Insert("BdPaises", {{{"Pais", Variant("Groenland")}}});
    const int country = Insert("BdPaises", {{{"Pais", Variant("Atlantide")}}})[0];
    Insert("BdCategorias", {{{"IdRegistro", Variant(40)}, {"Categoria", Variant("Voisins")}}});
    std::string attributes(256, '0');
    // ATRIBUTOS holds one character per category, with the category's id counted from 1. Id 40 is
    // therefore marked at index 39.
    attributes[39] = '1';
    // Anne's group exists in the target under another case, Bruno's is missing there, Carole's
    // number 9 names no group in the source, and Denis has none.
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"PGRUPO", Variant(1)}, {"PPAIS", Variant(country)},
                         {"ATRIBUTOS", Variant(attributes)}, {"IdPDA", Variant(77)}},
                        {{"NOMBRE", Variant("Bruno")}, {"PGRUPO", Variant(2)}},
                        {{"NOMBRE", Variant("Carole")}, {"PGRUPO", Variant(9)}},
                        {{"NOMBRE", Variant("Denis")}}});
    ASSERT_TRUE(ExportModule(contacts, false, false));

    // Creates the target first, so that its directory is there when the groups are written into it
    // by hand.
    Target();
    {
        auto groups = Exchange::MakeTable("SesionBds", Destination(), "BdGrupos");
        groups->Open();
        // FAMILLE is 5 here while Famille was 1 in the source, so a copied number would show. The
        // largest id is 8, which makes 9 the next one to be given.
        for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{5, "FAMILLE"}, {8, "Travail"}}) {
            groups->Append();
            groups->FieldByName("IdGrupo")->SetAsInteger(id);
            groups->FieldByName("Grupo")->SetAsString(name);
            groups->Post();
        }
    }
    ASSERT_TRUE(ImportModule(contacts, false)) << ShownBoxes();
    EXPECT_EQ(Counts, (std::vector<int>{4, 0, 0, 0}));
    EXPECT_TRUE(GroupsAdded);

    // Indexed by name because the ids are what the merge changes.
    std::map<std::string, std::map<std::string, std::string>> byName;
    for (auto& row : Rows(Destination(), "BdDirecc")) byName[row["NOMBRE"]] = row;
    std::map<std::string, std::map<std::string, std::string>> groups;
    for (auto& row : Rows(Destination(), "BdGrupos")) groups[row["Grupo"]] = row;
    EXPECT_EQ(byName["Anne"]["PGRUPO"], "5") << "the group of another case";
    ASSERT_TRUE(groups.count("Club"));
    EXPECT_EQ(groups["Club"]["IdGrupo"], "9") << "after the largest id";
    EXPECT_EQ(groups["Club"]["IdGrupoAnt"], "9");
    EXPECT_EQ(groups["Club"]["pPadre"], "") << "an added group has no parent";
    EXPECT_EQ(byName["Bruno"]["PGRUPO"], "9");
    // Club has just received id 9 in the target. Had Carole's 9 been copied as it was, she would
    // have ended up in Club.
    EXPECT_EQ(byName["Carole"]["PGRUPO"], "0") << "a group the archive does not name";
    EXPECT_EQ(byName["Denis"]["PGRUPO"], "0");
    // FAMILLE, Travail and the added Club: Famille did not get a second row.
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(byName["Anne"]["IdPDA"], "") << "another installation's handheld link";

    std::string country_id;
    for (auto& row : Rows(Destination(), "BdPaises"))
        if (row["Pais"] == "Atlantide") country_id = row["IdRegistro"];
    ASSERT_FALSE(country_id.empty());
    // Compared with the id looked up by name in the target, whatever number the country got there.
    EXPECT_EQ(byName["Anne"]["PPAIS"], country_id);
    std::string category;
    for (auto& row : Rows(Destination(), "BdCategorias"))
        if (row["Categoria"] == "Voisins") category = row["IdRegistro"];
    ASSERT_FALSE(category.empty());
    const std::string stored = byName["Anne"]["ATRIBUTOS"];
    ASSERT_EQ(stored.size(), 256u);
    // Exactly one mark means that the old position was cleared as well as the new one set, unless
    // both are the same.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '1'), 1);
    EXPECT_EQ(stored[std::stoi(category) - 1], '1');
}

// The same archive again: without replacing every record is refused and no
// validation is offered; with replacing every one is modified and no lookup
// row is added. Two records of one key in an archive: the second is found.
TEST_F(TOwnFormatTest, MergingTheSameDataAgainAddsNothing) {
    const TModuleCase& cards = ModuleCases()[3];
    Insert("BdFichasGrupos", {{{"IdGrupo", Variant(3)}, {"Grupo", Variant("Maison")}}});
    // Alarme and ALARME in one group are the same key, since case does not count. Three records
    // therefore make two rows.
    Insert("BdFichas", {{{"Descripcion", Variant("Alarme")}, {"PGrupo", Variant(3)}},
                        {{"Descripcion", Variant("ALARME")}, {"PGrupo", Variant(3)}},
                        {{"Descripcion", Variant("Chaudière")}, {"PGrupo", Variant(3)}}});
    ASSERT_TRUE(ExportModule(cards, false, false));
    ASSERT_TRUE(ImportModule(cards, false)) << ShownBoxes();
    EXPECT_EQ(Counts, (std::vector<int>{2, 0, 1, 0})) << "the second Alarme is found after the first";
    const auto first = Rows(Destination(), "BdFichas");
    const auto groups = Rows(Destination(), "BdFichasGrupos");

    // No answer is queued because no question may come: with nothing inserted or modified there is
    // nothing to confirm, and Import() returns false after a warning.
    EXPECT_FALSE(ImportModule(cards, false, std::nullopt));
    EXPECT_EQ(Counts, (std::vector<int>{0, 0, 3, 0}));
    EXPECT_EQ(Boxes.Shown.back().kind, Avisos::mkWarning);
    EXPECT_EQ(Rows(Destination(), "BdFichas").size(), first.size());

    ASSERT_TRUE(ImportModule(cards, true)) << ShownBoxes();
    // Three modifications on two rows: Alarme and ALARME both update the same one, so the row
    // count stays as it was after the first merge.
    EXPECT_EQ(Counts, (std::vector<int>{0, 3, 0, 0}));
    EXPECT_FALSE(GroupsAdded);
    // The whole rows are compared, so a changed group would be noticed as well as an added one.
    EXPECT_EQ(Rows(Destination(), "BdFichasGrupos"), groups);
    EXPECT_EQ(Rows(Destination(), "BdFichas").size(), first.size());
}

// "Non" in the summary rolls back the records and every lookup row added.
TEST_F(TOwnFormatTest, RefusingTheSummaryLeavesTheDataUnchanged) {
    const TModuleCase& contacts = ModuleCases()[0];
    Insert("BdGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant("Nouveaux")}}});
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"PGRUPO", Variant(1)}}});
    ASSERT_TRUE(ExportModule(contacts, false, false));
    // The target has to exist before its tables are read for the comparison.
    Target();
    const auto contactsBefore = Rows(Destination(), "BdDirecc");
    const auto groupsBefore = Rows(Destination(), "BdGrupos");
    EXPECT_FALSE(ImportModule(contacts, false, false));
    // The count still says one insertion: the record was written first and taken back when the
    // summary was refused.
    EXPECT_EQ(Counts, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(Rows(Destination(), "BdDirecc"), contactsBefore);
    EXPECT_EQ(Rows(Destination(), "BdGrupos"), groupsBefore);
    // The unpacked files must be gone after a refusal too.
    EXPECT_FALSE(std::filesystem::exists(TempFolder()));
}

// Once the data holds 256 categories none is added, but the ones it has
// are still found by name.
TEST_F(TOwnFormatTest, AFullCategoryTableStillMatchesByName) {
    const TModuleCase& contacts = ModuleCases()[0];
    // The contact is marked with both categories: ids 100 and 101, hence indexes 99 and 100 below.
    // The target knows the first name but not the second.
    Insert("BdCategorias", {{{"IdRegistro", Variant(100)}, {"Categoria", Variant("Cat 200")}},
                            {{"IdRegistro", Variant(101)}, {"Categoria", Variant("Inconnue")}}});
    std::string attributes(256, '0');
    attributes[99] = attributes[100] = '1';
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"ATRIBUTOS", Variant(attributes)}}});
    ASSERT_TRUE(ExportModule(contacts, false, false));
    Target();
    {
        auto categories = Exchange::MakeTable("SesionBds", Destination(), "BdCategorias");
        categories->Open();
        while (!categories->IsEmpty()) categories->Delete();
        // Names run against the ids: id 1 is "Cat 256" and id 256 is "Cat 1". A match by number
        // instead of by name would therefore mark the wrong place.
        for (int id = 1; id <= 256; ++id) {
            categories->Append();
            categories->FieldByName("IdRegistro")->SetAsInteger(id);
            categories->FieldByName("Categoria")->SetAsString("Cat " + std::to_string(257 - id));
            categories->Post();
        }
    }
    ASSERT_TRUE(ImportModule(contacts, false)) << ShownBoxes();
    const auto rows = Rows(Destination(), "BdDirecc");
    ASSERT_EQ(rows.size(), 1u);
    std::string expected(256, '0');
    // 257 - 57 = 200, so "Cat 200" is id 57, index 56. "Inconnue" can be neither found nor added,
    // and its mark is dropped.
    expected[56] = '1';  // "Cat 200" has id 57
    EXPECT_EQ(rows[0].at("ATRIBUTOS"), expected);
    EXPECT_EQ(Rows(Destination(), "BdCategorias").size(), 256u);
}

// Archives that are not what they claim: each gets its box (or the access
// prompt's refusal), nothing is merged and nothing lands outside the
// temporary folder.
TEST_F(TOwnFormatTest, HostileArchivesAreRefused) {
    const TModuleCase& contacts = ModuleCases()[0];
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}});
    const std::string extraction = "Nous n'avons pas pu extraire les données contenues dans le fichier suivant";
    const std::string otherModule = "ne contient pas de données pour le module \"Adresses\"";
    // Plain text instead of a table. The name of its folder also ends up in the archive, where one
    // of the cases below changes it.
    const std::string payload = Folder.Write("payload/BdDirecc.dat", "not a table");

    // Writes an archive of the files under title (enciphered as the export does).
    const auto write = [&](const std::string& title, const std::vector<std::string>& files, const std::string& password) {
        // The title is enciphered without a token after it, so these archives pass for unprotected
        // ones and the refusal comes from the fault under test.
        TBackupFile archive(Boxes);
        archive.BackupTitle = Seguridad::Encripta(title, Security.Key);
        archive.Password = password;
        ASSERT_TRUE(archive.Backup(files, Archive()));
    };
    // Make builds the archive, Box is the text expected in the last message, and Prompts the
    // number of code requests. An empty Box skips the general message check.
    struct TCase {
        const char* Name;
        std::function<void()> Make;
        std::string Box;
        int Prompts;
    };
    const std::string token = Seguridad::Encripta("secret", Security.Key);
    const std::vector<TCase> cases = {
        {"no .dat in the title", [&] { write("BdDirecc", {payload}, ""); }, extraction, 0},
        {"another module",
         [&] {
             // A sound archive of module 6, which is then opened as module 2. Its box is checked
             // apart from the others, by the case's name.
             ASSERT_TRUE(ExportModule(ModuleCases()[4], false, false));
         },
         "", 0},
        {"truncated",
         [&] {
             ASSERT_TRUE(ExportModule(contacts, false, false));
             // Half the file is cut off after a correct export, so the start of the archive is
             // still as written.
             std::filesystem::resize_file(Archive(), std::filesystem::file_size(Archive()) / 2);
         },
         extraction, 0},
        {"a stored path climbing out",
         [&] {
             write("BdDirecc.dat", {payload}, "");
             // The archive keeps the path each file was added with.
             std::string bytes;
             {
                 std::ifstream in(Archive(), std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             const std::size_t at = bytes.find("payload/");
             ASSERT_NE(at, std::string::npos);
             // The replacement has the same eight characters as "payload/", so no later byte of
             // the archive moves and the path is the one thing changed.
             bytes.replace(at, 8, "../../..");
             std::ofstream(Archive(), std::ios::binary) << bytes;
         },
         extraction, 0},
        {"a wrong password twice",
         [&] {
             Security.PasswordSet = true;
             Security.Token = token;
             ASSERT_TRUE(ExportModule(contacts, true, false));
             // The archive carries the token of "secret" while the installation now holds that of
             // "autre". The tokens differ, so the code is asked for, and neither entry of Codes
             // matches.
             Security.Token = Seguridad::Encripta("autre", Security.Key);
             Codes = {"faux", "encore"};
         },
         "", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}});
        // Fresh() does not reset these, and the password case changes them, so each case sets them
        // again before building its archive.
        Security = {.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};
        Codes.clear();
        Prompts = 0;
        c.Make();
        // Boxes shown while the archive was being built do not belong to the opening under test.
        Boxes.Shown.clear();
        TFormModuloDatos& target = Target();
        TVdbTable viewing(nullptr);
        EXPECT_FALSE(OpenExportArchive(Archive(), 2, target, Boxes, Security, Prompt, viewing));
        EXPECT_EQ(Prompts, c.Prompts);
        if (std::string(c.Name) == "another module") {
            // One box exactly: the wrong module must not be reported a second time as a failed
            // extraction.
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_NE(Boxes.Shown[0].message.find(otherModule), std::string::npos) << Boxes.Shown[0].message;
        } else if (!c.Box.empty()) {
            ASSERT_FALSE(Boxes.Shown.empty());
            EXPECT_NE(Boxes.Shown.back().message.find(c.Box), std::string::npos) << ShownBoxes();
        }
        EXPECT_TRUE(Rows(Destination(), "BdDirecc").empty());
        EXPECT_FALSE(std::filesystem::exists(Folder / "BdDirecc.dat"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TempFolder()).parent_path() / "BdDirecc.dat"));
    }
}

// The archive keeps no checksum of its tables: damage that leaves a value
// the tables cannot hold is found by verifying the unpacked tables, and the
// archive is refused before anything is merged.
TEST_F(TOwnFormatTest, DamagedTablesAreRefusedBeforeMerging) {
    const std::string extraction = "Nous n'avons pas pu extraire les données contenues dans le fichier suivant";
    const auto damage = [](std::string& bytes, std::size_t at, uint8_t mask) {
        ASSERT_LT(at, bytes.size());
        // Flips the bits set in mask and leaves the others. Unlike a fixed value, this is certain
        // to change the byte for any mask but 0.
        bytes[at] = char(bytes[at] ^ mask);
    };
    // The data file's record count; its field count, which places the first
    // record slot after the header and the 768-byte field descriptors; the
    // first block of the BLOB file.
    constexpr std::size_t kRecordCount = 41, kFieldCount = 47, kFirstBlock = 512;
    const auto firstSlot = [](const std::string& data) {
        // The field count takes two bytes, low byte first. With 10 fields the first record starts
        // at 512 + 768 * 10 = 8192.
        return 512 + 768 * std::size_t(uint8_t(data[kFieldCount]) | uint8_t(data[kFieldCount + 1]) << 8);
    };
    // At counts from the start of the file, or from the first record slot when InFirstRecord is
    // set. Mask 0 is the control: the same archive undamaged has to open, which shows that the
    // other cases fail because of the changed byte.
    const struct {
        const char* Name;
        const char* Extension;
        std::size_t At;
        uint8_t Mask;
        bool InFirstRecord = false;
    } cases[] = {
        {"sound", ".dat", 0, 0},
        {"a record count that disagrees", ".dat", kRecordCount, 0x01},
        {"a changed byte of a record (its hash disagrees)", ".dat", 60, 0x01, true},
        {"a broken BLOB chain", ".blb", kFirstBlock + 4, 0x01},
        {"a length past the end", ".blb", kFirstBlock + 17, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        // The long memo gives the .blb file content spread over linked blocks, which the two BLOB
        // cases need.
        Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"mDireccion", Variant(std::string(3000, 'a'))}},
                            {{"NOMBRE", Variant("Bruno")}}});
        std::vector<std::string> files;
        // The three files are read directly from the source directory and packed by hand, so that
        // one byte can be changed between reading and packing.
        for (const char* extension : {".dat", ".idx", ".blb"}) {
            std::string bytes;
            {
                std::ifstream in(std::filesystem::path(Source()) / (std::string("BdDirecc") + extension), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            // One file per case is damaged and the other two stay intact. Offsets inside a record
            // are worked out from the bytes just read, because they depend on the table's field
            // count.
            if (std::string(extension) == c.Extension && c.Mask != 0)
                damage(bytes, c.At + (c.InFirstRecord ? firstSlot(bytes) : 0), c.Mask);
            files.push_back(Folder.Write(std::string("payload/BdDirecc") + extension, bytes));
        }
        {
            TBackupFile archive(Boxes);
            archive.BackupTitle = Seguridad::Encripta("BdDirecc.dat", Security.Key);
            ASSERT_TRUE(archive.Backup(files, Archive()));
        }
        Boxes.Shown.clear();
        TVdbTable viewing(nullptr);
        const bool opened = OpenExportArchive(Archive(), 2, Target(), Boxes, Security, Prompt, viewing);
        // Closed in both outcomes, before the next round removes and reinstalls the directories.
        viewing.Close();
        if (c.Mask == 0) {
            EXPECT_TRUE(opened) << ShownBoxes();
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_FALSE(Boxes.Shown.empty());
        // The last box is the one compared, so other messages may come before it.
        EXPECT_NE(Boxes.Shown.back().message.find(extraction), std::string::npos) << ShownBoxes();
        EXPECT_TRUE(Rows(Destination(), "BdDirecc").empty());
    }
}

// The right code opens a protected archive of another installation.
TEST_F(TOwnFormatTest, AnotherInstallationsArchiveOpensWithItsCode) {
    const TModuleCase& contacts = ModuleCases()[0];
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}});
    Security = {.PasswordSet = true, .Token = Seguridad::Encripta("secret", GetPasswordKey()), .Key = GetPasswordKey()};
    ASSERT_TRUE(ExportModule(contacts, true, false));
    // Changing the token after the export turns the archive into one from another installation.
    // The code "secret" still matches the token stored in the archive.
    Security.Token = Seguridad::Encripta("autre", Security.Key);
    Codes = {"secret"};
    ASSERT_TRUE(ImportModule(contacts, false)) << ShownBoxes();
    // One request for the code is enough; the merge after it must not ask again.
    EXPECT_EQ(Prompts, 1);
    EXPECT_EQ(Rows(Destination(), "BdDirecc").size(), 1u);
}

// A password the block cipher cannot take is refused before anything is
// written; an earlier archive of that name stays.
TEST_F(TOwnFormatTest, ATooLongPasswordIsRefusedBeforeWriting) {
    const TModuleCase& contacts = ModuleCases()[0];
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}});
    // Stands for an archive written before under the same name. Its text is compared after the
    // refusal.
    std::ofstream(Archive()) << "earlier";
    // Ten letters, but twenty bytes in UTF-8, since each accented letter takes two. The password
    // looks shorter than it is to the cipher.
    Security = {.PasswordSet = true, .Token = Seguridad::Encripta("éèêëàâäîïô", GetPasswordKey()),
                .Key = GetPasswordKey()};
    EXPECT_FALSE(ExportModule(contacts, true, false));
    // Exactly one box: the refusal must not be followed by a second message about a failed export.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, Exchange::kPasswordTooLongText);
    std::ifstream in(Archive());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    // Without protection the same export goes through.
    EXPECT_TRUE(ExportModule(contacts, false, false));
}

}  // namespace
}  // namespace vesora::testing
