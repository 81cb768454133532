// The spelling dialog walking a text's misspelled words, and the options
// dialog whose live-spelling choice survives a restart.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms_test.h"
#include "foundation/appearance.h"
#include "foundation/forms/spell_dialogs.h"
#include "foundation/spell_checker.h"
#include "tests/foundation/temp_folder.h"

namespace vesora {
namespace {

using testing::FormsTest;
using ui::testing::Fakes;

// Drives the spelling dialogs through scripted callbacks that press their buttons while they are
// open. SetUp points the data folder at a temporary one and registers the fixture's checker;
// CheckSpelling and ConfigureSpelling then use that checker without being given it. Both the
// folder and the registration outlive a test object, so TearDown has to undo them.
class SpellDialogs : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        // Set before the checker is configured, because configuring it reads the stored options.
        UtilSistema::AppearanceSettings().DataFolderOverride = data.Path();
        Configurar_Corrector(&checker, 4212, 4214);
    }
    void TearDown() override {
        // The registered checker is a member of this fixture, so it must be forgotten before it is
        // destroyed.
        ForgetSpellChecker();
        UtilSistema::AppearanceSettings().DataFolderOverride.clear();
        FormsTest::TearDown();
    }
    ::vesora::testing::TTempFolder data;
    TSpellChecker checker;
};

TEST_F(SpellDialogs, EachMisspelledWordIsShownWithItsSuggestions) {
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("Il dit bonjuor, puis bonjuor, et Vesorienne."));
    // Two dialogs are scripted for three misspelled places: changing all corrects both "bonjuor"
    // at once, so the next dialog is already about "Vesorienne".
    Fakes().Dialogs.ExpectDialog("FormOrtografia", [](QDialog& d) {
        auto& form = static_cast<TFormOrtografia&>(d);
        EXPECT_EQ(form.HelpContext, 4212);
        // Picked by its exact text, so the test does not depend on the order of the suggestions.
        const auto items = form.LbSugerencias->findItems(QStringLiteral("bonjour"), Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty());
        form.LbSugerencias->setCurrentItem(items.front());
        form.BtnCambiarTodo->click();
    });
    Fakes().Dialogs.ExpectDialog("FormOrtografia", [](QDialog& d) {
        auto& form = static_cast<TFormOrtografia&>(d);
        EXPECT_TRUE(form.LblContexto->text().contains(QStringLiteral("Vesorienne")));
        form.BtnAgregar->click();
    });
    EXPECT_TRUE(CheckSpelling(&memo));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Il dit bonjour, puis bonjour, et Vesorienne."));
    // Adding the word in the second dialog makes the checker accept it from now on.
    EXPECT_TRUE(checker.Check("Vesorienne"));
    EXPECT_EQ(checker.Suggest("bonjuor").at(0), "bonjour") << "the replacement is learnt";

    QLineEdit line;
    line.setText(QStringLiteral("erreurr ici"));
    Fakes().Dialogs.ExpectDialog("FormOrtografia",
                                 [](QDialog& d) { static_cast<TFormOrtografia&>(d).BtnCancelar->click(); });
    // Cancelling gives false and leaves the text as it was.
    EXPECT_FALSE(CheckSpelling(&line));
    EXPECT_EQ(line.text(), QStringLiteral("erreurr ici"));
}

TEST_F(SpellDialogs, TheLiveSpellingOptionIsKeptInTheConfigurationFile) {
    EXPECT_TRUE(checker.LiveSpelling);
    Fakes().Dialogs.ExpectDialog("FormOpcionesOrtografia", [](QDialog& d) {
        auto& form = static_cast<TFormOpcionesOrtografia&>(d);
        EXPECT_TRUE(form.chbRevisionContinua->isChecked());
        form.chbRevisionContinua->setChecked(false);
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(ConfigureSpelling());
    EXPECT_FALSE(checker.LiveSpelling);
    // A second checker plays the restarted program: it shares no member with the first, so it can
    // learn the choice only from what was stored.
    TSpellChecker restarted;
    Configurar_Corrector(&restarted, 0, 0);
    EXPECT_FALSE(restarted.LiveSpelling);
}

}  // namespace
}  // namespace vesora
