// The access-code dialog, the optional notice and the progress window, as a
// user answers them; and every form of the system created with the shipped
// French texts, none left with a design text no row replaced.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "controls/boton_calculadora.h"
#include "controls/boton_fecha.h"
#include "controls/fm_calculadora.h"
#include "controls/fm_calendario.h"
#include "foundation/cipher_envelope.h"
#include "foundation/dialogs/access_dialogs.h"
#include "controls/message_box.h"
#include "foundation/dialogs/progress_window.h"
#include "foundation/forms/config_db_grid.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/support/french_forms.h"
#include "visible_texts.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Plays a user's answers to modal forms and message boxes, then checks what the calls return and
// what the windows showed. A test first queues its script with Fakes().Dialogs and only then makes
// the call that opens the dialog; the lambda runs while that dialog is open. Expected message
// boxes are queued the same way, before the click or call that raises them. The translation table
// is shared by the whole program, so the fixture puts it in use before each test and takes it out
// afterwards.
class Dialogs : public ui::testing::UiTest {
protected:
    void SetUp() override { TranslationTable().Adopt(testing::ShippedTranslationTable()); }
    // An override does not run the base version by itself, so the base TearDown is called here,
    // after the table is out of use.
    void TearDown() override {
        TranslationTable().Use(nullptr);
        ui::testing::UiTest::TearDown();
    }
    // Types the text in the password dialog and validates it.
    static void Enter(QDialog& d, const char* text) {
        // The cast is unchecked, so only a dialog queued under the name FormPassword may be
        // passed.
        auto& form = static_cast<TFormPassword&>(d);
        form.EditPassword->setFocus();
        // With the old text selected, the next keys replace it. Otherwise a second try could read
        // "fauxsecret" instead of "secret".
        form.EditPassword->selectAll();
        // Key events go through the edit's own input handling, which setText would bypass.
        QTest::keyClicks(form.EditPassword, QString::fromUtf8(text));
        form.BtnAceptar->click();
    }

    // Built before SetUp and destroyed after TearDown, so it covers the whole of each test.
    TUseServiceBoxes boxes;
};

TEST_F(Dialogs, TheAccessCodeAllowsItsTries) {
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& d) {
        auto& form = static_cast<TFormPassword&>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Acc\u00E8s aux donn\u00E9es"));
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing typed yet";
        EXPECT_EQ(form.LblTexto->text(), QStringLiteral("&Saisissez le code d'acc\u00E8s"));
        Enter(d, "faux");
        EXPECT_TRUE(d.isVisible());
        // This second wrong code uses up the two tries, so the dialog ends without a click on
        // Cancel.
        Enter(d, "faux encore");
    });
    // One box for each wrong code, hence 2. It is queued before the call because the boxes appear
    // while the lambda is typing.
    Fakes().Dialogs.Expect("Le code d'acc\u00E8s n'est pas correct", Answer::First, 2);
    EXPECT_FALSE(Password::AskAccessCode("Acc\u00E8s aux donn\u00E9es", "secret", "", false, 2));

    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& d) {
        Enter(d, "faux");
        // The right code on the last allowed try still succeeds: with a limit of 2, one wrong
        // entry leaves one more.
        Enter(d, "secret");
    });
    Fakes().Dialogs.Expect("Le code d'acc\u00E8s n'est pas correct");
    std::string entry;
    EXPECT_TRUE(Password::AskAccessCodeEntry(entry, "Acc\u00E8s", "secret", "", false, 2));
    EXPECT_EQ(entry, "secret");

    // Unlimited tries: the dialog stays after any number of wrong codes.
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& d) {
        for (int i = 0; i < 4; ++i) Enter(d, "non");
        EXPECT_TRUE(d.isVisible());
        // Wrong codes do not end a dialog with a limit of 0, so the script has to cancel it, and
        // the call returns false.
        static_cast<TFormPassword&>(d).BtnCancelar->click();
    });
    // A part of the message is enough to match the box; four wrong codes give four boxes.
    Fakes().Dialogs.Expect("n'est pas correct", Answer::First, 4);
    EXPECT_FALSE(Password::AskAccessCode("Acc\u00E8s", "oui", "", false, 0));
}

TEST_F(Dialogs, TheAccessCodeIsComparedEncipheredAndInCapitals) {
    const std::string key = "clef";
    // The expected value is the enciphered form of the capitals "MOT", while the user types "mot".
    // The entry passes only if it is first put in capitals and then enciphered with the same key.
    const std::string expected = Seguridad::Encripta("MOT", key);
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& d) {
        Enter(d, "mot");
        EXPECT_EQ(static_cast<TFormPassword&>(d).EditPassword->text(), QStringLiteral("MOT"));
    });
    std::string entry;
    EXPECT_TRUE(Password::AskAccessCodeEntry(entry, "Acc\u00E8s", expected, key, true, 3));
    // The caller gets the entry back in plain capitals, not in its enciphered form.
    EXPECT_EQ(entry, "MOT");

    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& d) { Enter(d, "n'importe"); });
    EXPECT_TRUE(Password::AskAccessCode("Acc\u00E8s", "", "", false, 1)) << "no expected value: any entry";
}

TEST_F(Dialogs, TheOptionalNoticeClearsTheCallersFlag) {
    bool showAgain = true;
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& d) {
        auto& form = static_cast<TFormAvisoOpcional&>(d);
        // The first two arguments are joined by " - " to make the title, and the group title gets
        // a space on either side.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("S\u00E9curit\u00E9 - Contacts"));
        EXPECT_EQ(form.GroupBox->title(), QStringLiteral(" Attention "));
        EXPECT_TRUE(form.chbNoMostrarMensaje->isVisible());
        EXPECT_EQ(form.chbNoMostrarMensaje->text(), QStringLiteral("Ne plus &afficher ce message"));
        EXPECT_TRUE(form.BtnCancelar->isDefault());
        EXPECT_EQ(form.focusWidget(), form.BtnCancelar);
        // The box is ticked and the notice then cancelled: the caller's flag is cleared even
        // though the answer is not the accepting one.
        form.chbNoMostrarMensaje->setChecked(true);
        form.BtnCancelar->click();
    });
    // The result is 2 for the Cancel button and for Escape, and 1 for the accepting button.
    EXPECT_EQ(AvisoOpcional::ShowOptionalNotice("S\u00E9curit\u00E9", "Contacts", "Attention", "Aucun mot de passe",
                                                "&Continuer", "&Annuler", &showAgain, true, nullptr, 0, 0, 0),
              2);
    EXPECT_FALSE(showAgain);

    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& d) {
        auto& form = static_cast<TFormAvisoOpcional&>(d);
        // The caller passed a null flag, so there is nothing for the check box to clear and it is
        // hidden.
        EXPECT_FALSE(form.chbNoMostrarMensaje->isVisible());
        EXPECT_EQ(form.BtnAceptar->text(), QStringLiteral("&Continuer"));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_EQ(AvisoOpcional::ShowOptionalNotice("S\u00E9curit\u00E9", "", "Attention", "Texte", "&Continuer",
                                                "&Annuler", nullptr, false, nullptr, 0, 0, 0),
              2);
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional",
                                 [](QDialog& d) { static_cast<TFormAvisoOpcional&>(d).BtnAceptar->click(); });
    // Set again because the first notice cleared it. This time the box is left unticked, so the
    // flag must stay true.
    showAgain = true;
    EXPECT_EQ(AvisoOpcional::ShowOptionalNotice("S", "", "G", "M", "&Oui", "&Non", &showAgain, false, nullptr, 0, 0, 0),
              1);
    EXPECT_TRUE(showAgain);
}

TEST_F(Dialogs, TheProgressWindowAsksBeforeCancelling) {
    QWidget main;
    // The main form is a local widget, so it has to be unregistered at the end of the test, before
    // it is destroyed.
    SetApplicationMainForm(&main);
    main.show();
    bool cancel = false;
    ProgressWindow::Show(nullptr, "Sauvegarde", "Copie des tables", &cancel, nullptr, 10, 0);
    TFormProgreso* window = ProgressWindow::Current();
    ASSERT_TRUE(window);
    EXPECT_FALSE(main.isEnabled()) << "the main form waits";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->BtnCancelar->text(), QStringLiteral("&Annuler"));
    EXPECT_TRUE(window->LblProgreso->text().isEmpty());

    // A call to Show while a window is open changes nothing: the title stays, and the maximum
    // remains 10, not 99, as the steps below confirm.
    ProgressWindow::Show(nullptr, "Autre", "Autre", nullptr, nullptr, 99, 0);
    EXPECT_EQ(ProgressWindow::Current(), window) << "a second window is never made";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sauvegarde"));

    // Steps add up: 4 and 9 make 13, which is held at the maximum of 10. The label shows the text
    // of the last step.
    ProgressWindow::Step("BdDirecc", 4);
    ProgressWindow::Step("BdAvisos", 9);
    EXPECT_EQ(ProgressWindow::GetProgressBar()->value(), 10) << "never past the maximum";
    EXPECT_EQ(window->LblProgreso->text(), QStringLiteral("BdAvisos"));

    // The second answer refuses to abandon, so the window stays open and the caller's flag stays
    // false.
    Fakes().Dialogs.Expect("Voulez-vous abandonner le traitement en cours ?", Answer::Second);
    window->BtnCancelar->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(cancel);
    // The default button is the one that carries on, so a stray Enter does not abandon the work.
    EXPECT_TRUE(Fakes().Dialogs.Boxes().back().DefaultIsSecond);

    // Confirming sets the caller's flag and hides the window. The main form is given back by
    // Close, which the caller still has to call.
    Fakes().Dialogs.Expect("Voulez-vous abandonner le traitement en cours ?", Answer::First);
    window->BtnCancelar->click();
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(window->isVisible());

    ProgressWindow::Close();
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
    EXPECT_TRUE(main.isEnabled());

    // Without a flag to report through, cancelling could not reach the caller, so the button is
    // disabled.
    ProgressWindow::Show(nullptr, "Sans annulation", "", nullptr, nullptr, 5, 0);
    EXPECT_FALSE(ProgressWindow::Current()->BtnCancelar->isEnabled());
    ProgressWindow::Close();
    SetApplicationMainForm(nullptr);
}

TEST_F(Dialogs, DateAndCalculatorButtonsTakeTheirTitleFromTranslation) {
    // Replaces the shipped table for this test. Each row gives the form's class, the component,
    // the property and the new text.
    TranslationTable().Adopt(MakeTranslationTable({
        {"tFormBase", "BtnFecha", "Titulo", "Date de naissance"},
        {"tFormBase", "BtnCalculadora", "Titulo", "Montant"},
        {"tFormBase", "BtnFecha", "Caption", "ignor\u00E9"},
    }));
    tFormBase form;
    // The form is the Qt parent of both buttons and deletes them.
    auto* date = new tBotonFecha(&form);
    // Rows are found by component name, so the names must be set before FinishCreation translates
    // the form.
    date->setObjectName(QStringLiteral("BtnFecha"));
    auto* calculator = new tBotonCalculadora(&form);
    calculator->setObjectName(QStringLiteral("BtnCalculadora"));
    form.FinishCreation();
    EXPECT_EQ(date->Titulo, "Date de naissance");
    EXPECT_EQ(calculator->Titulo, "Montant");
    EXPECT_NE(date->text(), QStringLiteral("ignor\u00E9")) << "a date button takes no caption";
}

TEST_F(Dialogs, EveryFormIsCreatedInFrench) {
    struct Form {
        const char* name;
        // A factory rather than an instance, because the check makes each form twice: once with
        // its design texts and once translated.
        std::function<std::unique_ptr<tFormBase>()> make;
        std::set<std::string> setByCode;  // French texts the form's own code writes
    };
    // The names must equal what ClassName returns. A key in the last set exempts that one text
    // from the check; with an empty set, every design text of more than three letters must change.
    const Form forms[] = {
        {"TFmCalendario", [] { return std::make_unique<TFmCalendario>(); }, {"BtnFechaHoy.Caption", "LblFecha.Caption"}},
        {"TFmCalculadora", [] { return std::make_unique<TFmCalculadora>(); },
         {"BtnConvMonedaPropia.Hint", "BtnConvMonedaDivisa.Hint", "PnlMemoria.Hint", "PnlConstante.Hint"}},
        {"TFormAvisos", [] { return std::make_unique<TFormAvisos>(); }, {}},
        {"TFormPassword", [] { return std::make_unique<TFormPassword>(); }, {}},
        {"TFormAvisoOpcional", [] { return std::make_unique<TFormAvisoOpcional>(); }, {}},
        {"TFormProgreso", [] { return std::make_unique<TFormProgreso>(); }, {}},
        {"TFormConfigDbGrid", [] { return std::make_unique<TFormConfigDbGrid>(); },
         {"(caption)", "BtnAceptar.Caption", "BtnCancelar.Caption", "LblInfo.Caption"}},
    };
    for (const Form& f : forms) testing::ExpectCreatedInFrench(f.name, f.make, f.setByCode);
}

}  // namespace
}  // namespace vesora
