// The system's message box: its size for short, exact and long messages,
// Escape for each button set, the default button, the beep per kind; and the
// program's dialog service showing it.
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controls/message_box.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Checks the message box at two levels. The first three tests build a prepared form through Box
// and read its geometry, texts and answers to keys; the last goes through the dialog service, with
// a scripted click as the user. The expected texts are French because the setup loads the French
// table for each test. Beeps are recorded instead of sounded: the hook appends kindShown to beeps,
// so a test that looks at beeps has to set kindShown before it shows a box.
class MessageBox : public ui::testing::UiTest {
protected:
    void SetUp() override {
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
        beeps.clear();
        // The hook gets no argument, so it can't tell which kind beeped and takes the value the
        // test left in kindShown.
        BoxBeep() = [this] { beeps.push_back(kindShown); };
    }
    void TearDown() override {
        // The hook set up above captures this fixture. It has to be replaced before the fixture is
        // destroyed, or a later beep would write through a dangling pointer.
        BoxBeep() = [] {};
        TranslationTable().Use(nullptr);
        ui::testing::UiTest::TearDown();
    }
    // The form comes back prepared but not shown; the size tests read its geometry in that state,
    // so Prepare alone must have laid it out.
    std::unique_ptr<TFormAvisos> Box(const std::string& message, int buttons = ui::kButtonsValidate,
                                     bool second = false, int kind = ui::kBoxInformation) {
        auto form = MakeForm<TFormAvisos>();
        form->Prepare({"", message, kind, buttons, second});
        return form;
    }
    // A text whose label is exactly w pixels wide, or as near as the font allows.
    std::string TextOfWidth(int w) {
        auto probe = Box("x");
        const QFontMetrics metrics(probe->LblMensaje->font());
        // Grows the text while one more x still fits, so the result is never wider than w and
        // falls short by less than one x.
        std::string text;
        while (metrics.horizontalAdvance(QString::fromStdString(text + "x")) <= w) text += "x";
        return text;
    }

    // A text whose label is exactly w pixels wide; empty when the font
    // allows none of the mixes tried.
    std::string TextOfExactWidth(int w) {
        auto probe = Box("x");
        QLabel label;
        label.setFont(probe->LblMensaje->font());
        // Mixes of a wide and a narrow letter reach widths that repeats of one letter would skip.
        // The width is taken from an adjusted QLabel, because the label's width, not the bare text
        // advance, is what has to match.
        for (int wide = 0; wide < 60; ++wide)
            for (int narrow = 0; narrow < 60; ++narrow) {
                const std::string text = std::string(std::size_t(wide), 'm') + std::string(std::size_t(narrow), 'i');
                label.setText(QString::fromStdString(text));
                label.adjustSize();
                if (label.width() == w) return text;
            }
        return "";
    }

    std::vector<int> beeps;
    int kindShown = -1;
};

TEST_F(MessageBox, TheBoxSizesItselfToItsMessage) {
    auto shortBox = Box("Fichier enregistr\u00E9");
    const int iconWidth = 38;
    EXPECT_LT(shortBox->LblMensaje->width(), 200);
    // The same 298 pixels as the box for a label of exactly 200 further down: 200 + 38 + 60. A
    // shorter label doesn't make the box narrower.
    EXPECT_EQ(shortBox->width(), iconWidth + 260);
    EXPECT_EQ(shortBox->height(), 150);
    EXPECT_TRUE(shortBox->LblMensaje->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(shortBox->LblMensaje->wordWrap());
    EXPECT_EQ(shortBox->windowTitle(), QStringLiteral("Information"));

    auto lines = Box("Ligne un\rLigne deux");
    EXPECT_TRUE(lines->LblMensaje->alignment() & Qt::AlignLeft) << "a message with line breaks is left-aligned";
    EXPECT_GT(lines->LblMensaje->height(), shortBox->LblMensaje->height());

    // Three runs of nearly 320 pixels come to well over 500, so the text can't fit on one line and
    // has to wrap at the spaces.
    const std::string wide = TextOfWidth(320);
    auto longBox = Box(wide + " " + wide + " " + wide);
    EXPECT_TRUE(longBox->LblMensaje->wordWrap());
    EXPECT_EQ(longBox->LblMensaje->width(), 500);
    EXPECT_EQ(longBox->width(), 500 + iconWidth + 60);
    // The box leaves its minimum height of 150 once the label is taller than 22 pixels, as 48 + 22
    // + 80 = 150.
    EXPECT_EQ(longBox->height(), std::max(150, 48 + longBox->LblMensaje->height() + 80));
    EXPECT_EQ(longBox->ImgIcono->y(), longBox->LblMensaje->y()) << "a taller label takes the icon to its top";
    EXPECT_EQ(longBox->ImgIcono->x(), longBox->LblMensaje->x() - iconWidth - 10);

    // A label of exactly 200 is left-aligned and neither wrapped nor widened.
    const std::string exact = TextOfExactWidth(200);
    ASSERT_FALSE(exact.empty()) << "no text 200 pixels wide in this font";
    auto exactBox = Box(exact);
    EXPECT_EQ(exactBox->LblMensaje->width(), 200);
    EXPECT_TRUE(exactBox->LblMensaje->alignment() & Qt::AlignLeft);
    EXPECT_FALSE(exactBox->LblMensaje->wordWrap());
    EXPECT_EQ(exactBox->width(), 200 + iconWidth + 60);

    // A label wider than 200 takes 500 even when its text fits on one line;
    // not growing in height, it leaves the icon centred.
    auto mediumBox = Box(TextOfWidth(260));
    EXPECT_EQ(mediumBox->LblMensaje->width(), 500);
    EXPECT_EQ(mediumBox->width(), 500 + iconWidth + 60);
    const int panelHeight = mediumBox->PanelDatos->height();
    // nearbyint rounds a half to the even neighbour in the default rounding mode: a difference of
    // 61 gives 30, one of 63 gives 32. Integer division would give 31 for the second.
    EXPECT_EQ(mediumBox->LblMensaje->y(),
              int(std::nearbyint((panelHeight - mediumBox->LblMensaje->height()) / 2.0)) - 4);
    // With a box 598 wide this is 49 + 20 - 4 = 65. The shift of 20 to the right leaves room for
    // the icon.
    EXPECT_EQ(mediumBox->LblMensaje->x(), int(std::nearbyint((mediumBox->width() - 500) / 2.0)) + 20 - 4);
    EXPECT_EQ(mediumBox->ImgIcono->y(), int(std::nearbyint((panelHeight - 38) / 2.0)) - 4);
}

TEST_F(MessageBox, ButtonSetsAndTheirEscapeKey) {
    struct Case {
        int buttons;
        const char* first;
        const char* second;  // nullptr: hidden
        bool escapeAnswer;
    } cases[] = {
        {ui::kButtonsYesNo, " &Oui", " &Non", false},
        {ui::kButtonsValidateCancel, "&Valider", "&Annuler", false},
        {ui::kButtonsValidate, "&Valider", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        auto box = Box("Question?", c.buttons);
        EXPECT_EQ(box->BtnAceptar->text(), QString::fromUtf8(c.first));
        // The box isn't shown yet, so isVisible would be false for both buttons; isVisibleTo tells
        // whether the button would show along with its box.
        EXPECT_EQ(box->BtnCancelar->isVisibleTo(box.get()), c.second != nullptr);
        if (c.second) {
            EXPECT_EQ(box->BtnCancelar->text(), QString::fromUtf8(c.second));
            EXPECT_EQ(box->BtnCancelar->x() - box->BtnAceptar->x(), 140) << "a pair centred 40 apart";
            // Two buttons of 100 and the gap of 40 make 240. In a box 298 wide the pair starts at
            // 29 and the second button at 169; a single button starts at 99.
            EXPECT_EQ(box->BtnAceptar->x(), int(std::nearbyint((box->width() - 240) / 2.0)));
        } else {
            EXPECT_EQ(box->BtnAceptar->x(), int(std::nearbyint((box->width() - 100) / 2.0)));
        }
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        // Escape answers no where there is a second button, but accepts a box that has only the
        // one.
        EXPECT_EQ(box->result() == QDialog::Accepted, c.escapeAnswer);
    }
}

TEST_F(MessageBox, TheSecondButtonCanBeTheDefault) {
    auto box = Box("Supprimer?", ui::kButtonsYesNo, true, ui::kBoxConfirmation);
    box->show();
    EXPECT_TRUE(box->BtnCancelar->isDefault());
    EXPECT_EQ(box->focusWidget(), box->BtnCancelar);
    QTest::keyClick(box->BtnCancelar, Qt::Key_Return);
    EXPECT_EQ(box->result(), QDialog::Rejected) << "Enter answers no";

    auto plain = Box("Supprimer?", ui::kButtonsYesNo, false, ui::kBoxConfirmation);
    plain->show();
    EXPECT_EQ(plain->focusWidget(), plain->BtnAceptar);
    EXPECT_EQ(plain->windowTitle(), QStringLiteral("Confirmation"));
}

TEST_F(MessageBox, ErrorsAndWarningsBeepThroughTheDialogService) {
    TFormDialogService service;
    for (int kind = 0; kind < 4; ++kind) {
        kindShown = kind;
        // The answer has to be registered before ShowBox, which returns only once the box is
        // closed; the click in here is what closes it.
        Fakes().Dialogs.ExpectDialog("FormAvisos", [&](QDialog& d) {
            auto& box = static_cast<TFormAvisos&>(d);
            EXPECT_EQ(box.windowTitle(), QString::fromStdString(ui::DefaultBoxTitle(kind)));
            box.BtnAceptar->click();
        });
        EXPECT_TRUE(service.ShowBox({"", "Texte", kind, ui::kButtonsValidate, false}));
    }
    // The kinds run upwards from 0 to 3, so this checks both which kinds beep and that each does
    // so once.
    EXPECT_EQ(beeps, (std::vector<int>{ui::kBoxError, ui::kBoxWarning}));

    Fakes().Dialogs.ExpectDialog("FormAvisos", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Mon titre"));
        static_cast<TFormAvisos&>(d).BtnCancelar->click();
    });
    EXPECT_FALSE(Mostrar_Aviso("Mon titre", "Continuer?", false, ui::kBoxConfirmation, ui::kButtonsYesNo));
}

}  // namespace
}  // namespace vesora
