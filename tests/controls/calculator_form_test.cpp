// The calculator dialog and the calculator button: keys reach the rules,
// failures become error boxes, results go back into the edit or its field,
// and the free-standing calculator lives on.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "controls/boton_calculadora.h"
#include "controls/db_edit_link.h"
#include "controls/fm_calculadora.h"
#include "foundation/calculator_currency.h"
#include "platform/ui/testing/ui_test.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/option_record.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Calculators are driven here by key events and clicks, and their labels are read back under a
// French locale, so a typed point shows as a comma. An error box or a dialog is announced to the
// fake dialogs before the action that raises it, and a calculator opened for an edit is worked
// from inside such an announced handler. Locale and currency data outlast a single calculator, so
// the fixture puts both back after each test. The button fixture builds on this one and adds a
// form with an edit, while the placement test is pure geometry and needs no fixture.
class CalculatorFormTest : public ui::testing::UiTest {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    // Without the reset, the francs loaded by the currency test would still be there for the next
    // calculator, and a test that expects the conversion button to start disabled would depend on
    // the order of the run.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        UtilSistema::ResetCurrencyInfo(UtilSistema::CalculatorCurrencyInfo());
        UiTest::TearDown();
    }
};

TEST_F(CalculatorFormTest, TypedKeysAndButtonsDriveTheDisplay) {
    TFmCalculadora calculator;
    calculator.show();
    QTest::keyClicks(&calculator, "12.5+");
    calculator.Button("BtnNum2")->click();
    QTest::keyClick(&calculator, Qt::Key_Equal);
    // After equals the display holds the result, while the three small labels still show the
    // calculation that led to it: 12,5 + 2.
    EXPECT_EQ(calculator.PnlDisplay->text(), "14,5");
    EXPECT_EQ(calculator.PnlOperando1->text(), "12,5");
    EXPECT_EQ(calculator.PnlOperacion->text(), "+");
    EXPECT_EQ(calculator.PnlOperando2->text(), "2");
    calculator.Button("BtnMS")->click();
    EXPECT_EQ(calculator.PnlMemoria->text(), "M");
    EXPECT_EQ(calculator.PnlMemoria->toolTip(), "14,5");
    // Space changes the sign of the shown number, here the finished result.
    QTest::keyClick(&calculator, Qt::Key_Space);
    EXPECT_EQ(calculator.PnlDisplay->text(), "-14,5");
    QTest::keyClick(&calculator, Qt::Key_Backspace);  // not while a second operand shows
    EXPECT_EQ(calculator.PnlDisplay->text(), "-14,5");
    // A digit typed over a finished result starts a new number instead of extending -14,5, and it
    // clears the second operand. That is what lets the next Backspace work, cutting 78 to 7.
    QTest::keyClicks(&calculator, "78");
    QTest::keyClick(&calculator, Qt::Key_Backspace);
    EXPECT_EQ(calculator.PnlDisplay->text(), "7");
    EXPECT_EQ(calculator.PnlOperando2->text(), "");
    QTest::keyClick(&calculator, Qt::Key_Comma);  // only the decimal key types the separator
    EXPECT_EQ(calculator.PnlDisplay->text(), "7");
}

TEST_F(CalculatorFormTest, DivisionByZeroIsAnErrorBoxAndKeepsTheMemory) {
    TFmCalculadora calculator;
    QTest::keyClicks(&calculator, "7");
    calculator.Button("BtnMS")->click();
    // The expected text has to be registered before the keys, since the box comes up while the
    // final equals key is being handled.
    Fakes().Dialogs.Expect("Division par zéro");
    QTest::keyClicks(&calculator, "8/0=");
    EXPECT_EQ(Fakes().Dialogs.Boxes().back().Kind, ui::kBoxError);
    EXPECT_EQ(calculator.PnlDisplay->text(), "");
    EXPECT_EQ(calculator.PnlMemoria->text(), "M");
    Fakes().Dialogs.Expect("Opération non valide");
    // The space turns 9 into -9, so the square root has no valid result. The display is emptied as
    // it is after a division by zero.
    QTest::keyClicks(&calculator, "9 ");
    calculator.Button("BtnRaizCuadrada")->click();
    EXPECT_EQ(calculator.PnlDisplay->text(), "");
}

TEST_F(CalculatorFormTest, EnterSendsALinkedResultAndEscapeCancels) {
    TFmCalculadora calculator;
    calculator.SetLinked(true);
    calculator.show();
    EXPECT_FALSE(calculator.BtnEnviar->isEnabled());
    QTest::keyClicks(&calculator, "2+");
    // Return has two meanings: it completes a pending calculation, and only with none pending does
    // it send. After "2+" there is no second operand, so the dialog has to stay open.
    QTest::keyClick(&calculator, Qt::Key_Return);  // equals, nothing to send
    EXPECT_TRUE(calculator.isVisible());
    QTest::keyClicks(&calculator, "3");
    EXPECT_TRUE(calculator.BtnEnviar->isEnabled());
    QTest::keyClick(&calculator, Qt::Key_Return);  // 2 + 3 waits: equals
    EXPECT_EQ(calculator.PnlDisplay->text(), "5");
    // The first Return turned 2 + 3 into 5. With nothing pending, this one accepts the dialog, and
    // GetValue still gives the number after it has closed.
    QTest::keyClick(&calculator, Qt::Key_Return);
    EXPECT_EQ(calculator.result(), QDialog::Accepted);
    EXPECT_EQ(calculator.GetValue(), 5);

    TFmCalculadora other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
}

TEST_F(CalculatorFormTest, CopyAndPasteThroughTheDisplayMenu) {
    TFmCalculadora calculator;
    // The handler is called directly to refresh the menu items without opening a menu. An empty
    // display leaves nothing to copy.
    calculator.PopupMenuPopup();
    EXPECT_FALSE(calculator.OpcCopiar->isEnabled());
    QTest::keyClicks(&calculator, "42.5");
    calculator.PopupMenuPopup();
    EXPECT_TRUE(calculator.OpcCopiar->isEnabled());
    calculator.OpcCopiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "42,5");
    QGuiApplication::clipboard()->setText("bonjour");
    // Clipboard text that is no number leaves the display as it was. A valid one replaces the
    // whole number, sign and decimal comma included, and is not appended to 42,5.
    calculator.Pegar1->trigger();
    EXPECT_EQ(calculator.PnlDisplay->text(), "42,5");
    QGuiApplication::clipboard()->setText("-0,125");
    calculator.Pegar1->trigger();
    EXPECT_EQ(calculator.PnlDisplay->text(), "-0,125");
}

TEST_F(CalculatorFormTest, CurrencyButtonsComeFromTheCurrencyData) {
    {
        // This calculator lives in its own block, before any currency is loaded, and so shows the
        // defaults; the one further down is built after LoadCurrencySettings.
        TFmCalculadora calculator;
        EXPECT_FALSE(calculator.Button("BtnConvMonedaDivisa")->isEnabled());
        EXPECT_EQ(calculator.Button("BtnConvMonedaPropia")->toolTip(), "Convertir à monnaie locale");
    }
    // The options of a French user of the euro, as the shell applies them.
    auto options = std::make_unique<TOptionRecord>();
    options->cbNombreMoneda.Set("Euros");
    options->cbNombreDivisa.Set("Francs");
    options->edIdentDivisa.Set("Fr");
    // The factor counts foreign units for one own unit, so converting to the foreign currency
    // multiplies: 10 x 6.55957 = 65.5957.
    options->edFactorDivisa = 6.55957;
    Comun::LoadCurrencySettings(*options, "€");
    TFmCalculadora calculator;
    QToolButton* toForeign = calculator.Button("BtnConvMonedaDivisa");
    EXPECT_TRUE(toForeign->isEnabled());
    EXPECT_EQ(toForeign->text(), "Fr");
    EXPECT_EQ(toForeign->toolTip(), "Convertir à Francs");
    QTest::keyClicks(&calculator, "10");
    toForeign->click();
    EXPECT_EQ(calculator.PnlDisplay->text(), "65,5957");
    EXPECT_EQ(calculator.PnlOperacion->text(), "€");
    EXPECT_EQ(calculator.PnlOperacionNueva->text(), "Fr");
}

TEST_F(CalculatorFormTest, FreeStandingWindowRemembersItsPlace) {
    auto options = std::make_unique<TOptionRecord>();
    // A reference into the option record, so what the calculator stores on closing can be checked
    // both through the fields and in the record's raw bytes.
    TFormPlacement& placement = options->CalculatorPlacement;
    options->chbPosicionVentanas = true;
    TFmCalculadora calculator;
    calculator.Placement = &placement;
    calculator.RememberPosition = &options->chbPosicionVentanas;
    calculator.show();  // nothing stored yet: centred on its monitor
    // The frame size includes the window borders, which the centring has to count. It is read
    // after show() because the frame is not known before.
    const QSize frame = calculator.frameGeometry().size();
    EXPECT_EQ(calculator.pos(), QPoint((1920 - frame.width()) / 2, (1080 - frame.height()) / 2));
    EXPECT_TRUE(calculator.BtnEnviar->toolTip().isEmpty());
    calculator.move(100, 120);
    calculator.close();
    EXPECT_EQ(placement.Left, 100);
    EXPECT_EQ(placement.Top, 120);
    EXPECT_EQ(placement.Width, 335);
    EXPECT_EQ(options->Bytes()[51767 + 1], 100);  // the calculator's place in the option file
    // Moved away while hidden, so that the next show() has to restore the stored 100, 120 and
    // cannot pass by simply staying put.
    calculator.move(0, 0);
    calculator.show();
    EXPECT_EQ(calculator.pos(), QPoint(100, 120));
}

// When the width fits, the calculator starts at the button itself. Otherwise it is pushed to the
// right edge, 1024 - 335 = 689, and has to clear the button: below it at 100 + 22 = 122, or above
// it when the bottom would not fit, 600 - 241 = 359. If only the height is too much, its bottom
// lines up with the button's: 600 + 22 - 241 = 381.
TEST(PlaceCalculatorTest, StaysOnTheScreen) {
    const QSize calculator(335, 241);
    const QSize screen(1024, 768);
    const struct {
        QPoint button;
        QPoint expected;
    } cases[] = {
        {QPoint(100, 100), QPoint(100, 100)},   // fits at the button
        {QPoint(900, 100), QPoint(689, 122)},   // too far right: left of the edge, below the button
        {QPoint(900, 600), QPoint(689, 359)},   // and too low: above the button
        {QPoint(900, 200), QPoint(689, 222)},
        {QPoint(100, 600), QPoint(100, 381)},   // too low only: bottoms aligned
        {QPoint(100, 760), QPoint(100, 541)},
        {QPoint(1000, 100), QPoint(689, 122)},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceCalculator(c.button, 22, calculator, screen), c.expected) << c.button.x() << "," << c.button.y();
    // Neither side has room for a height of 600: below would end at 230 + 22 + 600 = 852, above
    // would start at 230 - 600 = -370. The top is held at 0.
    EXPECT_EQ(PlaceCalculator(QPoint(900, 230), 22, QSize(335, 600), QSize(1024, 768)), QPoint(689, 0));
}

// Stands in for a numeric database field. The value starts at -1 so that a write shows, and
// AutoEdit is off, so only the state decides whether the field can be changed.
class FakeDbNumber : public TDbEditLink {
public:
    TDataSetState state = TDataSetState::dsEdit;
    double field = -1;
    bool HasDataSet() const override { return true; }
    TDataSetState State() const override { return state; }
    bool AutoEdit() const override { return false; }
    void Edit() override {}
    void SetFieldDate(ui::Date) override {}
    void SetFieldFloat(double value) override { field = value; }
};

class CalculatorButtonTest : public CalculatorFormTest {
protected:
    // The form is declared first because the edit and the button take it as parent. Members are
    // destroyed in reverse order, so both children leave the form before it goes and are not
    // deleted twice.
    QWidget form;
    QLineEdit edit{&form};
    tBotonCalculadora button{&form};

    void SetUp() override {
        CalculatorFormTest::SetUp();
        edit.setGeometry(10, 10, 100, 22);
        button.SetEditComp(&edit);
        form.show();
    }
};

// The results tell an empty start from a zero. From 12,5 the keys give 25, then 25,25. From "0",
// "" or "abc" the display opens empty, so "*" has nothing to multiply, the 2 stands alone and the
// end is 2,25; a real zero would have given 0,25.
TEST_F(CalculatorButtonTest, OpensOnTheEditsValueAndSendsTheResultBack) {
    const struct {
        const char* text;
        const char* box;
        const char* display;
        const char* result;  // after "*2=" and "+0.25="
    } cases[] = {
        {"12,5", "", "12,5", "25,25"},
        {"0", "", "", "2,25"},
        {"", "", "", "2,25"},
        {"abc", "Le numéro \"abc\" n'est pas correct", "", "2,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(c.text);
        if (*c.box) Fakes().Dialogs.Expect(c.box);
        // A start value no display can show, so a calculator that never opened fails the
        // comparison instead of matching the empty cases.
        QString shown = "?";
        Fakes().Dialogs.ExpectDialog("FmCalculadora", [&](QDialog& d) {
            auto& calculator = static_cast<TFmCalculadora&>(d);
            shown = calculator.PnlDisplay->text();
            EXPECT_TRUE(calculator.Linked());
            QTest::keyClicks(&calculator, "*2=");
            QTest::keyClicks(&calculator, "+0.25=");
            QTest::keyClick(&calculator, Qt::Key_Return);
        });
        button.click();
        Fakes().Dialogs.Verify();
        EXPECT_EQ(shown, c.display);
        if (*c.box) {
            EXPECT_EQ(Fakes().Dialogs.Boxes().back().Kind, ui::kBoxError);
        }
        EXPECT_EQ(edit.text(), c.result);
    }
}

TEST_F(CalculatorButtonTest, ADatabaseEditGetsTheNumberInItsField) {
    FakeDbNumber db;
    button.SetEditComp(&edit, &db);
    edit.setText("3");
    Fakes().Dialogs.ExpectDialog("FmCalculadora", [](QDialog& d) {
        QTest::keyClicks(&d, "*3=");
        static_cast<TFmCalculadora&>(d).BtnEnviar->click();
    });
    button.click();
    EXPECT_EQ(db.field, 9);
    db.state = TDataSetState::dsBrowse;
    // Painting the button is enough for it to take up the changed state: a field being browsed,
    // without automatic editing, cannot receive a result.
    button.grab();
    EXPECT_FALSE(button.isEnabled());
}

TEST_F(CalculatorFormTest, FreeStandingCalculatorKeepsItsMemoryBetweenUses) {
    QWidget mainWindow;
    tBotonCalculadora button(&mainWindow);
    button.hide();
    button.Titulo = "Calculatrice de Vesora";
    button.click();
    ASSERT_NE(button.CalcForm, nullptr);
    // Closing only hides this window. The pointer is kept to prove that the second click shows the
    // same object again, which is why the stored 9 can still be recalled.
    TFmCalculadora* first = button.CalcForm;
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Calculatrice de Vesora");
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(first->BtnEnviar->isEnabled());
    QTest::keyClicks(first, "9");
    first->Button("BtnMS")->click();
    first->close();
    EXPECT_FALSE(first->isVisible());
    button.click();
    EXPECT_EQ(button.CalcForm, first);
    EXPECT_TRUE(first->isVisible());
    first->Button("BtnMR")->click();
    EXPECT_EQ(first->PnlDisplay->text(), "9");
}

}  // namespace
}  // namespace vesora
