// The filter dialogs driven as a user meets them: the field list of the
// dataset given, the controls that follow the choices, the condition handed
// back on OK, the warning that keeps the dialog open, and the category
// boxes the data module shows.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/form_controls.h"
#include "foundation/forms/radio_group.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/typed_fields.h"
#include "shell/form_pedir_filtro.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using testing::TMemoryDataSet;
using ui::testing::Fakes;

// Module numbers by dataset; the listed fields stay out of text searches.
class TFilterDataModule : public TDataModuleServices {
public:
    // Looks the dataset up by its address. One that was never entered in Modules, as is the case
    // for the history table here, gets 0 and no exception.
    int GetModuleIdOfDataSet(const TDataSet* dataSet) const override {
        const auto at = Modules.find(dataSet);
        return at == Modules.end() ? 0 : at->second;
    }
    // Only use 0 leaves out BlobOle, whatever the dataset. This is why the field, although part of
    // the contacts structure, is missing from the list expected in the first test.
    bool IsFieldExcluded(const TDataSet*, int use, const std::string& fieldName) const override {
        return use == 0 && fieldName == "BlobOle";
    }
    std::map<const TDataSet*, int> Modules;
};

class FilterDialogs : public testing::ShellFormTest {
protected:
    FilterDialogs() {
        Contacts.Structure = {{"Nombre", ftString, 60}, {"Notas", ftMemo},      {"Importe", ftFloat},
                              {"Fecha", ftDate},        {"pContacto", ftInteger}, {"BlobOle", ftBlob}};
        Contacts.Open();
        // Label and field name differ, so the tests can tell where each belongs: the list shows
        // Nom, while the condition must say Nombre.
        Contacts.FieldByName("Nombre")->SetDisplayLabel("Nom");
        // The cast to a reference throws std::bad_cast if Importe is not a float field, so a wrong
        // structure stops the test here.
        dynamic_cast<TFloatField&>(*Contacts.FieldByName("Importe")).Currency = true;
        History.SetName("TblHistorial");
        History.Structure = {{"sDescripcion", ftString, 80}, {"mNotas", ftMemo}};
        History.Open();
        DataModule.Modules[&Contacts] = 2;
        // The services hold a bare pointer to a member of this fixture, valid only until the
        // destructor resets them.
        ShellServices().DataModule = &DataModule;
    }
    // The destructor body runs before the members are destroyed, so the services drop their
    // pointer while DataModule still exists and the next test starts from default services.
    ~FilterDialogs() override { ShellServices() = {}; }

    // Runs the dialog over the dataset; fill sets it as the user would and
    // closes it (or leaves that to the test's own steps).
    bool Run(TDataSet& dataSet, std::string& condition, std::function<void(TFormPedirFiltro&)> fill) {
        // The expectation has to be in place before Execute. Its callback holds fill by reference,
        // so it must run within this call. The cast is unchecked: only the name FormPedirFiltro
        // ties the dialog to its class.
        Fakes().Dialogs.ExpectDialog("FormPedirFiltro",
                                     [&](QDialog& d) { fill(static_cast<TFormPedirFiltro&>(d)); });
        return Dialog->Execute(&dataSet, condition);
    }

    TUseServiceBoxes serviceBoxes_;
    TFilterDataModule DataModule;
    TMemoryDataSet Contacts, History;
    // One dialog serves the whole test, which lets its choices last from one Run to the next. It
    // is created before the constructor body runs, thus before the datasets are open and the data
    // module is set; it gets its dataset only through Execute.
    std::unique_ptr<TFormPedirFiltro> Dialog = MakeForm<TFormPedirFiltro>();
};

// Returns the entries as one list, so that a comparison checks their number and order along with
// their texts.
QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
    return items;
}

TEST_F(FilterDialogs, ListsTheFieldsAndFollowsTheChoices) {
    std::string condition = "before";
    const bool ok = Run(Contacts, condition, [](TFormPedirFiltro& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Filtrer adresses"));
        // Entry 0 stands for all fields and the fields follow in structure order, so the index of
        // a field in the list is its place counted from 1. The steps below rely on this when they
        // choose by number.
        EXPECT_EQ(Items(*f.cbCampoBusqueda),
                  (QStringList{"Sur tous les champs", "Nom", "Notas", "Importe", "Fecha", "pContacto"}));
        EXPECT_EQ(f.HelpContext, TFormPedirFiltro::kHelpContext);
        EXPECT_EQ(f.focusWidget(), f.cbTextoBuscado);
        // Nothing chosen yet: all fields and no text give nothing to filter.
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        EXPECT_TRUE(f.chbNoCamposMemo->isEnabled());
        EXPECT_TRUE(f.chbContactoAsociado->isEnabled());
        EXPECT_TRUE(f.PanelTipoCampo->text().isEmpty());

        f.cbCampoBusqueda->setCurrentIndex(3);  // Importe: a number, no text position
        EXPECT_EQ(f.PanelTipoCampo->text(), QString::fromUtf8("Réel"));
        EXPECT_FALSE(f.rgPosTexto->isEnabled());
        EXPECT_FALSE(f.chbNoCamposMemo->isEnabled());
        // A chosen field is enough for OK even without a text, because an empty text then asks for
        // the rows where that field is NULL.
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        f.cbCampoBusqueda->setCurrentIndex(1);  // Nom
        EXPECT_EQ(f.PanelTipoCampo->text(), QString::fromUtf8("Chaîne de texte"));
        EXPECT_TRUE(f.rgPosTexto->isEnabled());
        f.rgOperacion->SetItemIndex(4);
        // OnClick is called by hand after each SetItemIndex, so the dependent controls are updated
        // without a real click. Operation 4 takes the text position away and operation 0 gives it
        // back.
        f.rgOperacion->OnClick();
        EXPECT_FALSE(f.rgPosTexto->isEnabled());
        f.rgOperacion->SetItemIndex(0);
        f.rgOperacion->OnClick();
        EXPECT_TRUE(f.rgPosTexto->isEnabled());

        f.cbCampoBusqueda->setCurrentIndex(0);
        f.chbNotas->setChecked(true);  // a special box alone is enough
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        f.chbNotas->setChecked(false);
        f.cbTextoBuscado->setEditText(QString::fromUtf8("crème"));
        // Position 2 asks for texts that start with the one typed, hence a % after the text only
        // in the condition below.
        f.rgPosTexto->SetItemIndex(2);
        f.BtnAceptar->click();
    });
    ASSERT_TRUE(ok);
    // With all fields chosen, only the text field and the memo are searched; the number, the date
    // and the integer drop out. The typed "crème" is raised to "CRÈME", accent included, to match
    // the Upper around the field. The doubled backslash is C++ spelling for a single one.
    EXPECT_EQ(condition, "(Upper(Nombre) like 'CRÈME%' escape '\\' or Upper(Notas) like 'CRÈME%' escape '\\')");
}

TEST_F(FilterDialogs, ATextNoFieldAcceptsWarnsAndKeepsTheDialogOpen) {
    std::string condition = "before";
    const bool ok = Run(Contacts, condition, [](TFormPedirFiltro& f) {
        f.cbCampoBusqueda->setCurrentIndex(4);  // Fecha
        f.cbTextoBuscado->setEditText("hier");
        // Registered before the click, since the warning comes up while the click is being
        // handled.
        Fakes().Dialogs.Expect("n'est pas compatible avec le champ sélectionné");
        f.BtnAceptar->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.focusWidget(), f.cbTextoBuscado);
        // The refused OK left the dialog open, so the test must close it itself, or Execute would
        // not return.
        f.BtnCancelar->click();
    });
    EXPECT_FALSE(ok);
    // A cancelled dialog leaves the caller's condition as it was; it is not emptied.
    EXPECT_EQ(condition, "before");
}

TEST_F(FilterDialogs, KeepsItsChoicesForTheSameDataSetAndRebuildsForAnother) {
    std::string condition;
    ASSERT_TRUE(Run(Contacts, condition, [](TFormPedirFiltro& f) {
        f.cbCampoBusqueda->setCurrentIndex(5);  // pContacto
        f.cbTextoBuscado->setEditText("12");
        f.chbNoSelec->setChecked(true);
        f.chbContactoAsociado->setChecked(true);
        f.BtnAceptar->click();
    }));
    // The field part and the box part are each put in parentheses and joined with "and", then the
    // whole is negated, so "not selected" also reverses the contact test.
    EXPECT_EQ(condition, "(not ((pContacto = 12) and (pContacto <> NULL)))");

    // Same dataset again: this run only clicks OK, so what it finds set must come from the run
    // before.
    ASSERT_TRUE(Run(Contacts, condition, [](TFormPedirFiltro& f) {
        EXPECT_EQ(f.cbCampoBusqueda->currentIndex(), 5);
        EXPECT_TRUE(f.chbNoSelec->isChecked());
        EXPECT_EQ(Items(*f.cbTextoBuscado), QStringList{"12"});  // searched before
        f.BtnAceptar->click();
    }));

    // The history table: no history or embedded-document test, even checked.
    ASSERT_TRUE(Run(History, condition, [](TFormPedirFiltro& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Filtrer historique"));
        EXPECT_EQ(Items(*f.cbCampoBusqueda), (QStringList{"Sur tous les champs", "sDescripcion", "mNotas"}));
        EXPECT_EQ(f.cbCampoBusqueda->currentIndex(), 0);
        EXPECT_FALSE(f.chbHistorial->isEnabled());
        EXPECT_FALSE(f.chbDocIncrustado->isEnabled());
        EXPECT_FALSE(f.chbContactoAsociado->isEnabled());
        // These two were checked in the earlier runs, so they are cleared here to keep them out of
        // the history condition.
        f.chbNoSelec->setChecked(false);
        f.chbContactoAsociado->setChecked(false);
        // setChecked works on a disabled box too, so the test can set what a user could not and
        // show that the condition ignores it.
        f.chbHistorial->setChecked(true);
        f.chbDocIncrustado->setChecked(true);
        f.chbNotas->setChecked(true);
        f.cbTextoBuscado->setEditText("");
        f.BtnAceptar->click();
    }));
    // Of the three boxes checked, only the notes box counts, and it tests mNotas, the name of the
    // notes field in this table. No field and no text are chosen, so there is no field part.
    EXPECT_EQ(condition, "(not (mNotas = NULL))");
}

// Shows categories 3, 5 and 7 in the first three boxes and hides the rest.
void ShowThreeCategories(TCategoryChecks& checks) {
    // The tags 3, 5 and 7 differ from the box indexes 0, 1 and 2, so a condition built from
    // indexes instead of tags would fail the test.
    const std::pair<int, const char*> shown[] = {{3, "Amis"}, {5, "Travail"}, {7, "Famille & proches"}};
    for (int i = 0; i < checks.Count(); ++i) {
        checks.SetVisible(i, i < 3);
        // The table has three entries only; without this the later boxes would read past its end.
        if (i >= 3) continue;
        checks.SetTag(i, shown[i].first);
        checks.SetCaption(i, shown[i].second);
    }
}

TEST_F(FilterDialogs, TheCategoryFilterTestsTheCheckedCategories) {
    auto dialog = MakeForm<TFormPedirFiltroCat>(ShowThreeCategories);
    ASSERT_EQ(dialog->Boxes.size(), 256u);
    // Boxes 2 and 3 share a row, one in the left column and one in the right. Box 3 is hidden here
    // and still has its place.
    EXPECT_EQ(dialog->Boxes[2]->geometry(), QRect(13, 19, 275, 17));
    EXPECT_EQ(dialog->Boxes[3]->geometry(), QRect(300, 19, 275, 17));
    const struct {
        // The first case drops category 5 and joins 3 and 7 with AND. The second keeps the three,
        // joins them with OR and negates the result. The third cancels, which gives an empty
        // condition although boxes are checked.
        bool all, notSelected, uncheckSecond, cancel;
        std::string expected;
    } cases[] = {
        {true, false, true, false,
         "(SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1' AND SUBSTRING(ATRIBUTOS FROM 7 FOR 1) = '1')"},
        {false, true, false, false,
         "(not (SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1' OR SUBSTRING(ATRIBUTOS FROM 5 FOR 1) = '1' OR "
         "SUBSTRING(ATRIBUTOS FROM 7 FOR 1) = '1'))"},
        {false, false, false, true, ""},
    };
    for (const auto& c : cases) {
        // The same dialog is run again for each case, so the callback sets every choice anew and
        // does not depend on what the previous case left.
        Fakes().Dialogs.ExpectDialog("FormPedirFiltroCat", [&](QDialog& d) {
            auto& f = static_cast<TFormPedirFiltroCat&>(d);
            // In a Qt caption a single & marks a shortcut letter, so the name "Famille & proches"
            // must have its & doubled to be shown as written.
            EXPECT_EQ(f.Boxes[2]->text(), QStringLiteral("Famille && proches"));
            EXPECT_TRUE(f.Boxes[3]->isHidden());
            f.Boxes[3]->setChecked(true);  // hidden: neither checked by "all" nor counted
            f.BtnNinguna->click();
            f.BtnTodos->click();
            if (c.uncheckSecond) f.Boxes[1]->setChecked(false);
            f.chbTodasCat->setChecked(c.all);
            f.chbNoSelec->setChecked(c.notSelected);
            (c.cancel ? f.BtnCancelar : f.BtnAceptar)->click();
        });
        EXPECT_EQ(dialog->Execute(), c.expected);
    }

    // Nothing checked: no condition.
    Fakes().Dialogs.ExpectDialog("FormPedirFiltroCat", [](QDialog& d) {
        auto& f = static_cast<TFormPedirFiltroCat&>(d);
        f.BtnNinguna->click();
        f.BtnAceptar->click();
    });
    EXPECT_EQ(dialog->Execute(), "");
}

TEST_F(FilterDialogs, BothAreCreatedInFrench) {
    testing::ExpectCreatedInFrench("TFormPedirFiltro", [] { return std::make_unique<TFormPedirFiltro>(); },
                                   {"(caption)", "cbCampoBusqueda.Items0"});
    testing::ExpectCreatedInFrench(
        "TFormPedirFiltroCat", [] { return std::make_unique<TFormPedirFiltroCat>(ShowThreeCategories); },
        std::set<std::string>{});
}

}  // namespace
}  // namespace vesora
