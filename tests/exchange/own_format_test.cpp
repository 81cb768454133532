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

struct TModuleCase {
    int Module;
    const char* Query;
    const char* Table;
    std::vector<TRow> Records;
};

TDateTime Day(int year, int month, int day) { return EncodeDate(year, month, day); }

const std::vector<TModuleCase>& ModuleCases() {
    static const std::vector<TModuleCase> cases = {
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
    return cases;
}

// Fields whose value the merge gives on purpose: the record's id, the stamp
// and the translated references.
const std::set<std::string> kTranslated = {"IdRegistro", "FechaModif", "PGRUPO", "pGrupo", "PGrupo", "PPAIS",
                                           "pPaisPers", "pSaludo",   "pSufijo", "ATRIBUTOS", "pEvento",
                                           "IdPDA"};

// An alarm's activation fields, which the merge computes again.
bool IsActivationField(const std::string& field) {
    return field.starts_with("Fecha") || field.starts_with("Hora") || field == "MinTime";
}

class TOwnFormatTest : public TExchangeTest {
protected:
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
        if (!target.ArePermanentDatasetsOpen()) EXPECT_TRUE(target.OpenPermanentDatasets()) << ShownBoxes();
        TVdbTable viewing(nullptr);
        if (!OpenExportArchive(Archive(), c.Module, target, Boxes, Security, Prompt, viewing)) return false;
        Viewed = viewing.RecordCount();
        viewing.Close();
        if (answer) Boxes.Answers.push_back(*answer);
        tImportar importer(Archive(), nullptr, replace, *target.GetModuleQuery(c.Module), c.Table, target, Boxes);
        const bool done = importer.Import();
        Counts = {importer.Inserted(), importer.Modified(), importer.Refused(), importer.Errors()};
        GroupsAdded = importer.GroupsAdded();
        return done;
    }

    // Both data directories as the installer leaves them, the first module open.
    void Fresh() {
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
    TAccessCodePrompt Prompt = [this](const std::string&, const std::string& token, const std::string& key) {
        ++Prompts;
        for (const std::string& code : Codes)
            if (Seguridad::Encripta(code, key) == token) return true;
        return false;
    };
    std::vector<std::string> Codes;
    int Prompts = 0;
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
                Fresh();

                const std::vector<int> ids = Insert(c.Table, c.Records);
                Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(7)}, {"Grupo", Variant("Appels")}}});
                Insert("BdHistorial", {{{"pFuncion", Variant(c.Module)},
                                        {"pRegistro", Variant(ids[0])},
                                        {"pGrupo", Variant(7)},
                                        {"sDescripcion", Variant("Premier appel")}},
                                       {{"pFuncion", Variant(c.Module)},
                                        {"pRegistro", Variant(ids[1])},
                                        {"sDescripcion", Variant("Orphelin")}}});
                {
                    auto table = Table(c.Table);
                    table->Open();
                    ASSERT_TRUE(table->Locate("IdRegistro", Variant(ids[0]), {}));
                    table->Edit();
                    table->FieldByName("NumHistoriales")->SetAsInteger(1);
                    table->Post();
                }
                Security.PasswordSet = protect;
                Security.Token = protect ? Seguridad::Encripta("secret", Security.Key) : "";
                ASSERT_TRUE(ExportModule(c, true, history));

                TBackupFile reader(Boxes);
                const std::string title = reader.ReadArchiveHeader(Archive());
                EXPECT_EQ(Seguridad::Desencripta(title.substr(0, std::string(c.Table).size() + 4), Security.Key),
                          std::string(c.Table) + ".dat");
                EXPECT_EQ(title.size(), std::string(c.Table).size() + 4 + Security.Token.size());

                const auto before = Rows(Source(), c.Table);
                ASSERT_TRUE(ImportModule(c, false)) << ShownBoxes();
                EXPECT_EQ(Viewed, static_cast<int>(c.Records.size()));
                EXPECT_EQ(Counts, (std::vector<int>{2, 0, 0, 0}));
                const auto after = Rows(Destination(), c.Table);
                ASSERT_EQ(after.size(), before.size());
                for (std::size_t r = 0; r < before.size(); ++r)
                    for (const auto& [field, value] : before[r])
                        if (!kTranslated.count(field) && field != "NumHistoriales" &&
                            !(c.Module == 3 && IsActivationField(field)))
                            EXPECT_EQ(after[r].at(field), value) << field;
                const auto notes = Rows(Destination(), "BdHistorial");
                if (history) {
                    // Only the record that counts its notes brings them.
                    ASSERT_EQ(notes.size(), 1u);
                    EXPECT_EQ(notes[0].at("sDescripcion"), "Premier appel");
                    EXPECT_EQ(notes[0].at("pRegistro"), after[0].at("IdRegistro"));
                    const auto groups = Rows(Destination(), "BdHistorialGrupos");
                    ASSERT_EQ(groups.size(), 1u);
                    EXPECT_EQ(groups[0].at("Grupo"), "Appels");
                    EXPECT_EQ(notes[0].at("pGrupo"), groups[0].at("IdGrupo"));
                } else {
                    EXPECT_TRUE(notes.empty());
                }
                EXPECT_EQ(Prompts, 0) << "the same installation's token asks nothing";
            }
        }
    }
}

}  // namespace
}  // namespace vesora::testing
