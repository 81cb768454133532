// The calculator button.
#include <QLineEdit>
#include <QLocale>

#include "controls/boton_calculadora.h"
#include "controls/db_edit_link.h"
#include "controls/fm_calculadora.h"
#include "controls/glyphs.h"
#include "controls/number_format.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

// Opens the pop-up calculator for a button and brings its result back. With a linked edit, the
// text is parsed into a modal calculator, and an accepted result goes to the edit or to its
// database field. Without one, a single modeless calculator is created on first use and shown
// again on later clicks. PlaceCalculator only computes the linked pop-up's position, from screen
// sizes alone.
QPoint PlaceCalculator(QPoint buttonTopLeft, int buttonHeight, QSize calculator, QSize screen) {
    int x = buttonTopLeft.x();
    int y = buttonTopLeft.y();
    // The right edge is tested first because moving left would cover the button, so y has to
    // change too. With the button at (900, 100), 20 high, a 200x300 calculator on a 1000x800
    // screen goes to (800, 120).
    if (x + calculator.width() > screen.width()) {
        x = screen.width() - calculator.width();
        y = buttonTopLeft.y() + buttonHeight;
        if (y + calculator.height() > screen.height()) y = std::max(0, buttonTopLeft.y() - calculator.height());
    } else if (y + calculator.height() > screen.height()) {
        y = std::max(0, buttonTopLeft.y() + buttonHeight - calculator.height());
    }
    return QPoint(x, y);
}

tBotonCalculadora::tBotonCalculadora(QWidget* parent) : EditCompButton(parent) {
    setObjectName(QStringLiteral("BtnCalc"));
    setIcon(CalculatorButtonGlyph());
    setToolTip(QStringLiteral("Ouvrir la calculatrice"));
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

// Blank text passes only when fVacio is set. Other text must parse with the locale's decimal
// separator, while OpenLinked first parses with the calculator engine's own.
bool tBotonCalculadora::IsValidNumber(const std::string& text) const {
    if (fVacio && IsBlankNumber(text)) return true;
    return ParseNumber(text, QLocale().decimalPoint().toStdString()).has_value();
}

void tBotonCalculadora::ShowInvalidNumber(const std::string& text) const {
    ui::CurrentDialogs().ShowMessageBox("", "Le numéro \"" + text + "\" n'est pas correct", ui::kBoxError);
}

// A disabled edit makes the click do nothing; it does not fall back to the free-standing
// calculator.
void tBotonCalculadora::Click() {
    if (EditComp()) {
        if (EditComp()->isEnabled()) OpenLinked();
    } else {
        OpenFreeStanding();
    }
}

void tBotonCalculadora::OpenLinked() {
    QLineEdit* edit = EditComp();
    TakeFocus(edit);
    TFmCalculadora calculator(this);
    calculator.FinishCreation();
    calculator.SetLinked(true);
    calculator.HelpContext = kCalculatorHelpContext;
    if (!Titulo.empty()) calculator.setWindowTitle(ui::Q(Titulo));

    const std::string text = ui::S(edit->text());
    if (const auto value = ParseNumber(text, calculator.Engine().DecimalSeparator())) {
        calculator.SetValue(*value);
        if (!IsValidNumber(text)) {
            ShowInvalidNumber(text);
            calculator.SetValue(0);
        }
    } else {
        // Blank text starts the calculator at zero without a message, even when fVacio is false.
        if (!IsBlankNumber(text)) ShowInvalidNumber(text);
        calculator.SetValue(0);
    }

    const QRect screen = ui::CurrentScreens().Primary();
    calculator.move(PlaceCalculator(mapToGlobal(QPoint(0, 0)), height(), calculator.frameGeometry().size(),
                                    screen.size()));
    // The calculator lives on the stack, so its value must be read before this method returns. Any
    // outcome but Accepted leaves the edit and field as they were.
    if (ui::CurrentDialogs().ExecModal(calculator) != QDialog::Accepted) return;
    if (!DbLink()) {
        edit->setText(ui::Q(FormatGeneral(calculator.GetValue(), calculator.Engine().DecimalSeparator())));
    } else if (ReadyToWriteField()) {
        DbLink()->SetFieldFloat(calculator.GetValue());
    }
}

// Caption, placement and help context are applied only at creation, so changing them on the button
// later does not reach an existing calculator.
void tBotonCalculadora::OpenFreeStanding() {
    if (!CalcForm) {
        CalcForm = CreateForm<TFmCalculadora>(this);
        CalcForm->HelpContext = kCalculatorHelpContext;
        if (!Titulo.empty()) CalcForm->setWindowTitle(ui::Q(Titulo));
        CalcForm->Placement = Placement;
        CalcForm->RememberPosition = RememberPosition;
        CalcForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        CalcForm->SetValue(0);
        CalcForm->SetLinked(false);
    }
    CalcForm->show();
    CalcForm->raise();
}

}  // namespace vesora
