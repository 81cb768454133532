// The French texts of the data module: every field that carries a design
// label has its French row, and the wildcards bound to contact fields name
// fields the export list offers under their French labels.
#include <gtest/gtest.h>

#include <set>

#include "data/initial_rows.h"
#include "data/persistent_fields.h"
#include "foundation/text_utils.h"
#include "foundation/translation.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

class TModuleTextsTest : public TModuleFixture {
protected:
    std::vector<TTranslationRow> Rows = ReadTranslationSource(VESORA_FRENCH_TEXTS);
};

TEST_F(TModuleTextsTest, EveryDesignLabelHasItsFrenchRow) {
    std::set<std::string> translated;
    for (const TTranslationRow& row : Rows)
        if (row.Form == "TFormModuloDatos" && row.Property == "DisplayLabel" && row.Text)
            translated.insert(UtilSistema::AsciiUpper(row.Control));
    std::size_t labelled = 0;
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        const Schema::TTable* table = Schema::FindTable(declaration.SchemaTable);
        if (table == nullptr) continue;
        for (const Schema::TField& field : table->Fields) {
            if (field.Label.empty() || field.Obsolete) continue;
            ++labelled;
            EXPECT_TRUE(translated.count(UtilSistema::AsciiUpper(std::string(declaration.Name) + std::string(field.Name))))
                << declaration.Name << "." << field.Name << " (" << field.Label << ")";
        }
    }
    EXPECT_GT(labelled, 200u);

    // Read through the translation table, the labels become French.
    auto texts = MakeTranslationTable(Rows);
    TDataModuleTranslation target(*Module, "TFormModuloDatos");
    Leer_Idioma(target, texts.get());
    EXPECT_EQ(Data("QryDireccion").FieldByName("sNombrePropio")->DisplayLabel(), "Prénom");
    EXPECT_EQ(Data("QryAvisos").FieldByName("Descripcion")->DisplayLabel(), "Description");
    EXPECT_EQ(Data("TblComodines").FieldByName("sComodin")->DisplayLabel(), "Variable");
}

// What a user reads of a field (the export's header line and field list,
// the columns and record views whose titles come from the labels) is a
// French label, never the field's name.
TEST_F(TModuleTextsTest, TheModulesFieldsReadInFrench) {
    auto texts = MakeTranslationTable(Rows);
    TDataModuleTranslation target(*Module, "TFormModuloDatos");
    Leer_Idioma(target, texts.get());
    Module->SetCommonDisplayLabels();
    for (const char* name : {"QryDireccion", "QryAvisos", "QryTareas", "QryTareasCal", "QryFichas", "QryDiario"}) {
        TDataSet& query = Data(name);
        TStringList exported;
        Module->ListExportFields(query, exported);
        EXPECT_GT(exported.Count(), 5) << name;
        for (int i = 0; i < exported.Count(); ++i) {
            const auto* field = dynamic_cast<const TField*>(exported.GetObject(i));
            EXPECT_NE(field->DisplayLabel(), field->FieldName()) << name;
        }
    }
}

TEST_F(TModuleTextsTest, BoundWildcardsNameExportedContactFields) {
    auto texts = MakeTranslationTable(Rows);
    TDataModuleTranslation target(*Module, "TFormModuloDatos");
    Leer_Idioma(target, texts.get());
    TStringList exported;
    Module->ListExportFields(Data("QryDireccion"), exported);
    std::set<std::string> names;
    for (int i = 0; i < exported.Count(); ++i) names.insert(exported[i]);

    std::size_t bound = 0;
    for (const TInitialRows& rows : InitialRows::All()) {
        if (rows.Table != "BdComodines") continue;
        for (const auto& row : rows.Rows) {
            const std::string& value = *row[1];
            if (value.size() < 2 || value.front() != '[' || value.back() != ']') continue;
            ++bound;
            EXPECT_TRUE(names.count(value.substr(1, value.size() - 2))) << *row[0] << " " << value;
        }
    }
    EXPECT_EQ(bound, 4u);
}

}  // namespace
}  // namespace vesora::testing
