// The financial calculator window on the offscreen platform: pages chosen in
// cbMath, number edits, results and their boxes, the copy menu, the hint of
// the focused control and the remembered placement.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "shell/form_calculos_financieros.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

using testing::ShellFormTest;
using ui::testing::Fakes;

// Adds a way to bring a window to the front for real. The tests read QApplication::focusWidget(),
// which is null while no window of the application has the keyboard focus.
class FormCalculosTest : public ShellFormTest {
protected:
    // An ASSERT leaves only the function it stands in, so a window that is not activated in time
    // ends this helper and marks the test failed, but the test's own body still goes on.
    void ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(FormCalculosTest, APageCalculatesAndItsPanelsCopy) {
    TFormCalculosFinancieros calculator;
    ShowActive(calculator);
    EXPECT_EQ(calculator.PageControl->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), calculator.Edit("edPrestamoImporte"));
    EXPECT_EQ(calculator.LblAyuda->text(), calculator.Edit("edPrestamoImporte")->toolTip());
    EXPECT_TRUE(calculator.LblAyuda->text().startsWith("Montant du prêt à amortir."));

    QTest::keyClicks(calculator.Edit("edPrestamoImporte"), "100000");
    QTest::keyClicks(calculator.Edit("edPrestamoPeriodos"), "120");
    // Typed with a point, shown with a comma: the edit replaces the decimal mark as the key
    // arrives.
    QTest::keyClicks(calculator.Edit("edPrestamoPorc"), "0.5");
    EXPECT_EQ(calculator.Edit("edPrestamoPorc")->text(), "0,5");
    qobject_cast<QPushButton*>(calculator.Component("BtnCalcPrestamo"))->click();
    QLabel* payment = calculator.Panel("PanelPrestamoPago");
    // 100000 at 0.5 % a period over 120 periods: 500 / (1 - 1.005^-120) = 500 / 0.45037 =
    // 1110.205, rounded up to 1110,21. The thousands mark is a no-break space and the text ends in
    // a blank, so an edited expectation must keep both.
    EXPECT_EQ(payment->text(), QString::fromUtf8("1\u00A0110,21 € "));

    // The request for the menu records which panel was clicked in PopupPanel; the copy action has
    // no other sign of its source, so the request must come before the trigger.
    emit payment->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(calculator.PopupPanel, payment);
    calculator.PopupMenu->hide();
    calculator.Copiar1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), payment->text());
}

TEST_F(FormCalculosTest, EditsTakeNumbersOnly) {
    TFormCalculosFinancieros calculator;
    ShowActive(calculator);
    // In 12a.5.7 the letter is dropped, the first point becomes the comma and the second point is
    // dropped because a comma is there already: 12,57.
    const struct {
        const char* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"edPrestamoImporte", "12a.5.7", "12,57"},
        {"edPrestamoImporte", "-3", "3"},      // no sign
        {"edPrestamoPeriodos", "3.5x", "35"},  // whole numbers
        {"edDepreVida", "1e9", "19"},
    };
    for (const auto& c : cases) {
        QLineEdit* edit = calculator.Edit(c.edit);
        // Two rows use the same edit, so what the row before typed has to go first.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.edit << " " << c.typed;
    }
}

TEST_F(FormCalculosTest, ChoosingACalculationShowsItsPage) {
    TFormCalculosFinancieros calculator;
    ShowActive(calculator);
    calculator.cbMath->setCurrentIndex(6);
    // setCurrentIndex does not emit the combo box's activated signal, which stands for a choice by
    // the user, so the handler is called by hand.
    calculator.cbMathClick();
    EXPECT_EQ(calculator.PageControl->currentIndex(), 6);
    EXPECT_EQ(QApplication::focusWidget(), calculator.Edit("edDeprePrecio"));
    calculator.cbMath->setCurrentIndex(5);
    calculator.cbMathClick();
    EXPECT_EQ(QApplication::focusWidget(), calculator.Edit("edFuturoPago"));
}

TEST_F(FormCalculosTest, AFailedCalculationShowsItsBoxAndZeros) {
    TFormCalculosFinancieros calculator;
    ShowActive(calculator);
    calculator.cbMath->setCurrentIndex(2);
    calculator.cbMathClick();
    // One period's interest is 1 % of 100000 = 1000, more than the payment of 100, so the debt
    // would grow for ever and no number of periods exists.
    calculator.Edit("edPeriodosPago")->setText("100");
    calculator.Edit("edPeriodosImporte")->setText("100000");
    calculator.Edit("edPeriodosPorc")->setText("1");
    Fakes().Dialogs.Expect("Augmentez le montant du paiement pour pouvoir amortir le prêt");
    qobject_cast<QPushButton*>(calculator.Component("BtnCalcPeriodos"))->click();
    EXPECT_EQ(calculator.Panel("PanelPeriodosPeriodos")->text(), "0,00 ");
    // The focus goes to the payment, the value the message asks the user to raise.
    EXPECT_EQ(QApplication::focusWidget(), calculator.Edit("edPeriodosPago"));

    // A period past the last is brought back to it.
    calculator.Edit("edCapIntPeriodo")->setText("200");
    calculator.Edit("edCapIntPeriodos")->setText("120");
    qobject_cast<QPushButton*>(calculator.Component("BtnCalcCapInt"))->click();
    EXPECT_EQ(calculator.Edit("edCapIntPeriodo")->text(), "120");
}

TEST_F(FormCalculosTest, ThePlacementIsRememberedWithoutItsValidByte) {
    {
        TFormCalculosFinancieros calculator;
        calculator.show();
        // Nothing stored: centred on its monitor.
        const QRect frame = calculator.frameGeometry();
        // QRect's centre is the mean of its first and last pixel: (0 + 1919) / 2 = 959. Only the
        // horizontal place is compared.
        EXPECT_EQ(frame.center().x(), QRect(0, 0, 1920, 1080).center().x());
        calculator.resize(900, 560);
        calculator.move(200, 150);
        calculator.close();
    }
    // A reference to the live options, not a copy, so the last check below sees a later write as
    // well.
    const TFormPlacement& placement = Comun::Options().FinancialCalculatorPlacement;
    EXPECT_EQ(placement.Left, 200);
    EXPECT_EQ(placement.Top, 150);
    EXPECT_EQ(placement.Width, 900);
    EXPECT_EQ(placement.Height, 560);
    EXPECT_EQ(placement.State, 0);
    // Valid stays false although the four numbers were stored, and the next window still takes
    // them up: restoring must not depend on this flag.
    EXPECT_FALSE(placement.Valid);

    TFormCalculosFinancieros again;
    again.show();
    EXPECT_EQ(again.pos(), QPoint(200, 150));
    EXPECT_EQ(again.size(), QSize(900, 560));
    again.close();

    // Not remembered: nothing is stored.
    Comun::Options().chbPosicionVentanas = false;
    TFormCalculosFinancieros forgetful;
    forgetful.show();
    // A place unlike the stored one, so that a wrong write would show as Left 10 instead of 200.
    forgetful.move(10, 10);
    forgetful.close();
    EXPECT_EQ(placement.Left, 200);
}

}  // namespace
}  // namespace vesora
