// Reading the translation table: which rows reach which component, the
// form's own caption, untranslated texts, a closed table, forms translated
// once and data modules on every call, the text table's filter, and the
// source of the French texts.
#include <gtest/gtest.h>

#include <map>

#include "foundation/translation.h"
#include "platform/db/component.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/text_case.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using testing::TScriptedBoxes;

// A form with named components that records what it receives.
class TFakeForm : public TTranslationTarget {
public:
    // The default names are the two components that most tables below address; a row naming
    // another one finds nothing here.
    explicit TFakeForm(std::string className, std::vector<std::string> components = {"BtnAceptar", "LblTexto"})
        : className_(std::move(className)), components_(std::move(components)) {}

    std::string ClassName() const override { return className_; }
    // Differs from the class name on purpose: rows are matched by class name, while this name
    // appears in the message about a closed table.
    std::string ComponentName() const override { return "FormPrueba"; }
    // Answering false selects the rule for forms, which are translated once. The data module test
    // uses a different target.
    bool IsDataModule() const override { return false; }
    bool Translated() const override { return translated_; }
    void SetTranslated() override { translated_ = true; }
    // Matches without regard to case and hands back the component's own spelling, not the one
    // asked for. The pointer refers to an element of components_, which must therefore not be
    // resized while a translation runs.
    TTranslatedComponent FindComponent(const std::string& name) override {
        // Counted before the search, so names that are not found count too.
        ++lookups;
        for (std::string& c : components_)
            if (SameText(c, name)) return {&c, c};
        // An empty result means no such component, and the row is then skipped without a message.
        return {};
    }
    std::string Apply(const TTranslatedComponent& component, const std::string& property,
                      const std::string& text) override {
        // Writes down the component's own spelling, so a row for "btnaceptar" is recorded under
        // "BtnAceptar".
        applied.push_back(component.Name + "." + property + "=" + text);
        return "";
    }
    void SetCaption(const std::string& text) override { caption = text; }
    void Finish() override { ++finished; }

    std::vector<std::string> applied;
    // A recognisable design text, so a test can tell a caption that was left alone from one that
    // was set.
    std::string caption = "Dise\u00F1o";
    int lookups = 0;
    int finished = 0;

private:
    std::string className_;
    std::vector<std::string> components_;
    bool translated_ = false;
};

class Translation : public ::testing::Test {
protected:
    // The boxes are installed for the whole program, and TearDown takes them out while the member
    // they point to still exists.
    void SetUp() override { Avisos::InstallBoxes(&boxes); }
    void TearDown() override { Avisos::InstallBoxes(nullptr); }

    std::unique_ptr<TTextTable> Table(std::vector<TTranslationRow> rows) { return MakeTranslationTable(rows); }

    // New for each test and without prepared answers, so a question asked during a translation
    // fails the test.
    TScriptedBoxes boxes;
};

TEST_F(Translation, RowsReachTheirComponentsAndTheFormCaption) {
    auto table = Table({
        {"TFormPrueba", "BtnAceptar", "Caption", "&Valider"},
        {"TFormOtra", "BtnAceptar", "Caption", "Autre"},
        {"TFormPrueba", "BtnAceptar", "Hint", "Valider la saisie"},
        {"TFormPrueba", "TFormPrueba", "FormCaption", "Acc\u00E8s"},
        {"TFormPrueba", "Inexistant", "Caption", "ignor\u00E9"},
        {"TFormPrueba", "LblTexto", "Caption", "Saisissez le code"},
    });
    TFakeForm form("TFormPrueba");
    Leer_Idioma(form, table.get());
    // Texts arrive in table order. The row of the other class is filtered out, and the unknown
    // component leaves no trace.
    EXPECT_EQ(form.applied, (std::vector<std::string>{"BtnAceptar.Caption=&Valider",
                                                      "BtnAceptar.Hint=Valider la saisie",
                                                      "LblTexto.Caption=Saisissez le code"}));
    EXPECT_EQ(form.caption, "Acc\u00E8s");
    // The four are BtnAceptar, TFormPrueba, Inexistant and LblTexto. The Hint row reuses the first
    // result, while the form's own row and the missing name each cost a lookup.
    EXPECT_EQ(form.lookups, 4) << "consecutive rows of one component look it up once";
    EXPECT_TRUE(form.Translated());
    EXPECT_EQ(form.finished, 1);
    EXPECT_TRUE(boxes.Shown.empty());

    Leer_Idioma(form, table.get());
    EXPECT_EQ(form.applied.size(), 3u) << "a form is translated once";
}

// The closing step does not depend on finding rows, and the design caption stays in place.
TEST_F(Translation, AFormWithoutRowsIsStillFinished) {
    auto table = Table({{"TFormOtra", "BtnAceptar", "Caption", "x"}});
    TFakeForm form("TFormPrueba");
    Leer_Idioma(form, table.get());
    EXPECT_TRUE(form.applied.empty());
    EXPECT_EQ(form.caption, "Dise\u00F1o");
    EXPECT_EQ(form.finished, 1);
}

// The found component is reused when the row's name equals its Name exactly, yet the lookup itself
// ignores case. The second row finds BtnAceptar again under that spelling, so the third row,
// "btnaceptar", still differs and looks once more.
TEST_F(Translation, ANameInAnotherCaseLooksTheComponentUpAgain) {
    auto table = Table({
        {"TFormPrueba", "BtnAceptar", "Caption", "a"},
        {"TFormPrueba", "btnaceptar", "Hint", "b"},
        {"TFormPrueba", "btnaceptar", "Hint", "c"},
    });
    TFakeForm form("TFormPrueba");
    Leer_Idioma(form, table.get());
    EXPECT_EQ(form.lookups, 3) << "the component keeps its own spelling, so each such row looks again";
    EXPECT_EQ(form.applied.size(), 3u);
}

// A row with a null text is reported in a box that names component and property. It is then
// skipped without stopping the rows after it.
TEST_F(Translation, AnUntranslatedTextIsReportedAndTheOthersStillApply) {
    auto table = Table({
        {"TFormPrueba", "BtnAceptar", "Caption", std::nullopt},
        {"TFormPrueba", "LblTexto", "Caption", "Code"},
    });
    TFakeForm form("TFormPrueba");
    Leer_Idioma(form, table.get());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Campo BtnAceptar.Caption no traducido");
    EXPECT_EQ(form.applied, std::vector<std::string>{"LblTexto.Caption=Code"});
}

TEST_F(Translation, AClosedTableLeavesTheFormUntranslated) {
    TFakeForm form("TFormPrueba");
    Leer_Idioma(form, nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Error FormPrueba.Leer_Idioma: base de datos de idioma cerrada");
    // Staying unmarked matters: the same form is translated further down once a table is
    // available.
    EXPECT_FALSE(form.Translated());

    // A closed table is opened on demand.
    auto table = Table({{"TFormPrueba", "LblTexto", "Caption", "Code"}});
    // The table is handed over closed, so the text applied below proves that the call opened it.
    EXPECT_FALSE(table->Active());
    Leer_Idioma(form, table.get());
    EXPECT_EQ(form.applied.size(), 1u);
}

// The quote is doubled inside the filter literal, so TForm'X becomes 'TForm''X' and matches its
// own row but not the one for TFormX.
TEST_F(Translation, AClassNameWithAQuoteStaysALiteral) {
    auto table = Table({{"TForm'X", "LblTexto", "Caption", "quote"}, {"TFormX", "LblTexto", "Caption", "plain"}});
    TFakeForm form("TForm'X");
    Leer_Idioma(form, table.get());
    EXPECT_EQ(form.applied, std::vector<std::string>{"LblTexto.Caption=quote"});
    EXPECT_EQ(table->Filter(), "sForm = 'TForm''X'");
    EXPECT_THROW(table->SetFilter("sForm <> 'x'"), EDatabaseError) << "the table takes one form of filter";
}

TEST_F(Translation, ADataModuleGetsItsDisplayLabelsOnEveryCall) {
    TComponent module(nullptr);
    module.SetName("ModuloDatos");
    // Declared after its owner, and so destroyed before it.
    testing::TMemoryDataSet contacts(&module);
    contacts.SetName("QryDireccion");
    contacts.Structure = {{"sNombre", ftString, 40}};
    // A persistent field belongs to the data module, as its description makes it.
    auto* name = new TStringField(&module);
    // The rows find the field by this component name, the dataset's name followed by the field's
    // name, and not by sNombre.
    name->SetName("QryDireccionsNombre");
    name->SetFieldName("sNombre");
    name->SetSize(40);
    // The field is attached before Open, so that the dataset opens with this field object, the one
    // whose label is checked.
    name->SetDataSet(&contacts);
    contacts.Open();
    auto table = Table({{"TFormModuloDatos", "QryDireccionsNombre", "DisplayLabel", "Nom"},
                        {"TFormModuloDatos", "QryDireccion", "Caption", "ignored"}});
    // The rows are filed under this class name, which is given separately from the module's own
    // name, ModuloDatos.
    TDataModuleTranslation translation(module, "TFormModuloDatos");
    Leer_Idioma(translation, table.get());
    EXPECT_EQ(name->DisplayLabel(), "Nom");
    // Puts another label in between, so the last check can pass only if the second call applies
    // the row again.
    name->SetDisplayLabel("Nombre");
    Leer_Idioma(translation, table.get());
    EXPECT_EQ(name->DisplayLabel(), "Nom");
}

TEST_F(Translation, TheSourceKeepsLinesTabsAndNull) {
    testing::TTempFolder folder;
    const std::string path = folder.Write("texts.tsv",
                                          "# comment\n"
                                          "\n"
                                          "TFormA\tCombo\tItems\tun\\ndeux\\ttrois\\\\\r\n"
                                          "TFormA\tLbl\tCaption\t\\N\n"
                                          "TFormA\tLbl\tHint\t\n");
    const auto rows = ReadTranslationSource(path);
    // Five lines give three rows: the comment and the blank line are skipped. ASSERT stops here
    // before the indexes below could run past the end.
    ASSERT_EQ(rows.size(), 3u);
    // The carriage return before the line break is not part of the text.
    EXPECT_EQ(rows[0].Text.value(), "un\ndeux\ttrois\\");
    EXPECT_FALSE(rows[1].Text.has_value());
    // A text column that is there but empty is an empty text, distinct from the null above.
    EXPECT_EQ(rows[2].Text.value(), "");
    // The text column and its tab are missing altogether. That is an error, not an empty or null
    // text.
    folder.Write("bad.tsv", "TFormA\tLbl\tCaption\n");
    EXPECT_THROW(ReadTranslationSource(folder / "bad.tsv"), Exception);
}

}  // namespace
}  // namespace vesora
