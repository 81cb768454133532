// The access-password dialog and the pack's progress window as the user
// meets them.
#include "data/forms/data_pack_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/dialogs/access_dialogs.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/translation.h"
#include "platform/ui/image_list.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Boxes is a member, so it lives from before each test body until after it.
class TDataPackForms : public ui::testing::UiTest {
protected:
    TUseServiceBoxes Boxes;
};

// Each row fills both entries, clicks and checks the outcome. A refused row must leave the dialog
// open with the faulty entry selected, while an accepted row must close it and give the password
// back exactly as typed.
TEST_F(TDataPackForms, PasswordDialogRefusesShortLongAndDifferentEntriesAndKeepsCase) {
    // The limits are counted differently. The lower one is four characters, so "abc" fails and
    // "abcd" passes. The upper one is fifteen bytes: eight "é" are only eight characters but take
    // 16 bytes in UTF-8, one too many. "Secret" against "secret" shows that the two entries are
    // compared with their case.
    const struct {
        const char* password;
        const char* confirmation;
        const char* box;  // nullptr: accepted
        // A pointer to member lets the row name the entry that must end up selected: the first for
        // a bad length, the confirmation for a mismatch.
        QLineEdit* TFormPalabraAcceso::*selected;
    } cases[] = {
        {"abc", "abc", "Les mots de passe doivent avoir au minimum 4 caractères", &TFormPalabraAcceso::EditPassword},
        {"abcd", "abcd", nullptr, nullptr},
        {"éééééééé", "éééééééé", "Le mot de passe ne peut pas dépasser 15 octets", &TFormPalabraAcceso::EditPassword},
        {"Secret", "secret", "Les mots de passe ne coïncident pas", &TFormPalabraAcceso::EditConfirmar},
        {"MoT de PaSSe", "MoT de PaSSe", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // A new form for each row, so no text, selection or result carries over from the row
        // before.
        auto form = MakeForm<TFormPalabraAcceso>();
        form->show();
        EXPECT_FALSE(form->BtnAceptar->isEnabled());
        EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
        form->EditPassword->setText(QString::fromUtf8(c.password));
        EXPECT_FALSE(form->BtnAceptar->isEnabled()) << "both entries are needed";
        form->EditConfirmar->setText(QString::fromUtf8(c.confirmation));
        // Asserted rather than expected, because click() on a disabled button does nothing and the
        // checks below would then mislead.
        ASSERT_TRUE(form->BtnAceptar->isEnabled());
        // The box opens inside click(), so it has to be announced before.
        if (c.box) Fakes().Dialogs.Expect(c.box);
        form->BtnAceptar->click();
        if (c.box) {
            // 0 is also the result of a dialog that has not been closed yet, so the visibility is
            // checked as well.
            EXPECT_EQ(form->result(), 0);
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(((*form).*c.selected)->hasSelectedText());
        } else {
            EXPECT_EQ(form->result(), QDialog::Accepted);
            EXPECT_EQ(form->Password(), c.password);
        }
    }
}

TEST_F(TDataPackForms, MaskBoxSwitchesBothEntries) {
    auto form = MakeForm<TFormPalabraAcceso>();
    form->show();
    form->chbEnmascarar->click();
    EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->EditConfirmar->echoMode(), QLineEdit::Normal);
    form->chbEnmascarar->click();
    EXPECT_EQ(form->EditConfirmar->echoMode(), QLineEdit::Password);
}

// The warning at exit when the data stay unprotected: the first picture of
// the list it is given beside the bold text; the help refuses the close,
// and the tick that hides it again clears its option whichever button closes.
TEST_F(TDataPackForms, UnsafeDataWarningShowsItsPictureAndKeepsTheTick) {
    TComunScope unit{ServiceBoxes()};
    // The notice reads its captions from the translation table; an open one without rows keeps them.
    TranslationTable().Adopt(MakeTranslationTable({}));
    // The destructor takes the table out of use on every way out of the test, an early return by a
    // failed assertion included.
    struct TRelease {
        ~TRelease() { TranslationTable().Use(nullptr); }
    } release;
    // Two plain colours make the pictures distinguishable by a single pixel: red in the middle
    // means index 0 was drawn, blue would mean index 1.
    ui::ImageList pictures{24, 24};
    QPixmap close(24, 24);
    close.fill(Qt::red);
    pictures.Add(close);
    QPixmap other(24, 24);
    other.fill(Qt::blue);
    pictures.Add(other);
    // Each row pairs one button with one state of the tick. {false, true} must return true and
    // leave the option set; {true, false} must return false and clear it.
    const struct {
        bool tick;
        bool help;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        // Set again in each round, so that a cleared option can only come from the tick of that
        // round.
        Comun::Options().chbAvisarDatosInseguros = true;
        Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [&](QDialog& d) {
            auto& notice = static_cast<TFormAvisoOpcional&>(d);
            // rfind with position 0 can match only at the start, so this is a "begins with" test
            // and the rest of the text is left open.
            EXPECT_EQ(notice.windowTitle().toStdString().rfind("Données non protégées - ", 0), 0u);
            EXPECT_EQ(notice.LblMensaje->text().toStdString().rfind("Le programme va être fermé sans chiffrer", 0), 0u);
            EXPECT_TRUE(notice.LblMensaje->font().bold());
            const QImage shown = notice.ImagenTexto->pixmap().toImage();
            // The size comes first because the pixel read below needs a picture that reaches (12,
            // 12).
            ASSERT_EQ(shown.size(), QSize(24, 24));
            EXPECT_EQ(QColor(shown.pixel(12, 12)), QColor(Qt::red)) << "the first picture of the list";
            notice.chbNoMostrarMensaje->setChecked(c.tick);
            (c.help ? notice.BtnAceptar : notice.BtnCancelar)->click();
        });
        // The lambda above runs during this call, while the notice is open, and its click is what
        // lets the call return.
        EXPECT_EQ(ShowUnsafeDataWindow(&pictures), c.help);
        EXPECT_EQ(Comun::Options().chbAvisarDatosInseguros, !c.tick);
    }
}

TEST_F(TDataPackForms, ProgressWindowFollowsThePack) {
    auto form = MakeForm<TFormProgresoPackDatos>();
    // The window is driven through the interface and looked at through the form, so the checks
    // cover what a caller holding just the interface achieves.
    PackDatos::TPackProgress& progress = *form;
    progress.Begin("En fermant Vesora", "En chiffrant les données...");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "En fermant Vesora");
    progress.SetMaximum(3);
    progress.Step();
    progress.Step();
    EXPECT_EQ(form->BarraProgreso->value(), 2);
    // With a maximum of 3 and two steps the bar stands at 2; Finish fills it to 3 without a third
    // step, and End is what hides the window.
    progress.Finish();
    EXPECT_EQ(form->BarraProgreso->value(), 3);
    progress.End();
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace vesora::testing
